/*
 * Copies the volume, mute and track choices out of one player and puts them back into another. A
 * track is stored as its name plus its rank among tracks of the same name, since positions can
 * differ between players. choiceAt works out that pair for capture, and positionOf turns it back
 * into a position for apply.
 */
#include "player/model/PlaybackTrackRestore.hpp"

#include <vector>

namespace aurelune {

namespace {

struct NamedChoice {
    std::optional<std::string> name;
    std::size_t occurrence = 0;
};

NamedChoice choiceAt(const std::vector<std::string>& names, std::optional<std::size_t> selected) {
    if (!selected || *selected >= names.size()) {
        return {};
    }
    const auto& name = names[*selected];
    std::size_t occurrence = 0;
    // Counts the earlier tracks of the same name: with A, B, A and position 2 selected, the
    // occurrence is 1.
    for (std::size_t i = 0; i < *selected; ++i) {
        occurrence += names[i] == name ? 1 : 0;
    }
    return {name, occurrence};
}

// The position of the `occurrence`-th track named `name`, else of the first.
std::optional<std::size_t> positionOf(const std::vector<std::string>& names,
                                      const std::string& name, std::size_t occurrence) {
    std::optional<std::size_t> first;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) {
            continue;
        }
        if (!first) {
            first = i;
        }
        // The test uses the count before it is raised, so occurrence 0 matches the first track of
        // that name.
        if (seen++ == occurrence) {
            return i;
        }
    }
    return first;
}

} // namespace

PlaybackTrackRestore PlaybackTrackRestore::capture(const MediaPlayer& player) {
    PlaybackTrackRestore tracks;
    tracks.volume = player.volume();
    tracks.muted = player.muted();
    auto audio = choiceAt(player.audioTrackNames(), player.selectedAudioTrack());
    tracks.audio = audio.name;
    tracks.audioOccurrence = audio.occurrence;
    auto text = choiceAt(player.subtitleTrackNames(), player.selectedSubtitleTrack());
    tracks.text = text.name;
    tracks.textOccurrence = text.occurrence;
    return tracks;
}

void PlaybackTrackRestore::apply(MediaPlayer& player) const {
    // The engine layer keeps both until its audio output runs, so they are
    // set whether or not it runs yet.
    player.setVolume(volume);
    player.setMuted(muted);
    if (audio) {
        if (auto position = positionOf(player.audioTrackNames(), *audio, audioOccurrence)) {
            player.selectAudioTrack(*position);
        }
    }
    // An absent name acts here, unlike for audio: subtitles are switched off even if the new
    // player had picked some.
    if (!text) {
        player.selectSubtitleTrack(std::nullopt);
        return;
    }
    if (auto position = positionOf(player.subtitleTrackNames(), *text, textOccurrence)) {
        player.selectSubtitleTrack(*position);
    }
}

} // namespace aurelune
