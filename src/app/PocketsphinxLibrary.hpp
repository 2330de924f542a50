#pragma once
// The recogniser's library, opened on first use. pocketsphinx brings its
// maths libraries with it, whose loading would otherwise cost every start
// of the app, dictation or not; most starts never dictate.

#include <pocketsphinx.h>

namespace aurelune {

struct PocketsphinxLibrary {
    decltype(&::ps_args) args;
    decltype(&::cmd_ln_init) cmdLnInit;
    decltype(&::cmd_ln_free_r) cmdLnFree;
    decltype(&::ps_init) init;
    decltype(&::ps_free) free;
    decltype(&::ps_start_utt) startUtterance;
    decltype(&::ps_end_utt) endUtterance;
    decltype(&::ps_process_raw) processRaw;
    decltype(&::ps_get_in_speech) inSpeech;
    decltype(&::ps_get_hyp) hypothesis;

    // Opened once, from any thread; nullptr when the library or one of its
    // functions is missing. Never closed: decoders may live until exit.
    static const PocketsphinxLibrary* get();
};

} // namespace aurelune
