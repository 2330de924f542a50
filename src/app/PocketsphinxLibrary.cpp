/*
 * Loads the speech library at run time and fills a table with its functions. The first call to get
 * runs open, and its outcome, a complete table or nullptr, is kept for the rest of the process, so
 * a failed opening is not tried again.
 */
#include "app/PocketsphinxLibrary.hpp"

#include <dlfcn.h>
#include <glib.h>

namespace aurelune {

namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    // dlsym gives an untyped address; the cast takes its type from the table's field, which the
    // library's header declares.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const PocketsphinxLibrary* open() {
    // Its own dependencies (sphinxbase, where the cmd_ln functions are)
    // come with it and are searched by dlsym on its handle.
    void* handle = dlopen(AURELUNE_POCKETSPHINX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        g_warning("speech recogniser unavailable: %s", dlerror());
        return nullptr;
    }
    static PocketsphinxLibrary library;
    // The chain stops at the first missing name. A partly filled table is never handed out, so
    // callers need not test single functions.
    const bool complete = resolve(handle, "ps_args", library.args) &&
                          resolve(handle, "cmd_ln_init", library.cmdLnInit) &&
                          resolve(handle, "cmd_ln_free_r", library.cmdLnFree) &&
                          resolve(handle, "ps_init", library.init) &&
                          resolve(handle, "ps_free", library.free) &&
                          resolve(handle, "ps_start_utt", library.startUtterance) &&
                          resolve(handle, "ps_end_utt", library.endUtterance) &&
                          resolve(handle, "ps_process_raw", library.processRaw) &&
                          resolve(handle, "ps_get_in_speech", library.inSpeech) &&
                          resolve(handle, "ps_get_hyp", library.hypothesis);
    if (!complete) {
        g_warning("speech recogniser unavailable: %s lacks a function",
                  AURELUNE_POCKETSPHINX_LIBRARY);
        dlclose(handle);
        return nullptr;
    }
    return &library;
}

} // namespace

const PocketsphinxLibrary* PocketsphinxLibrary::get() {
    // C++ runs this initialiser once even when several threads arrive together, which also
    // protects the static table filled inside open.
    static const PocketsphinxLibrary* const library = open();
    return library;
}

} // namespace aurelune
