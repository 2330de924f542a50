#pragma once
// Puts an unpacked update in the running bundle's place: the new tree is
// unpacked into a folder beside the bundle (same file system), then the two
// trees change places in one atomic exchange, so a failure at any point
// leaves one whole bundle where the app is.

#include <filesystem>
#include <optional>
#include <string>

namespace aurelune {

class BundleSwap {
public:
    // A new empty folder beside `bundleTop`; the reason when its folder is
    // not writable.
    static std::optional<std::filesystem::path> makeStagingFolder(
        const std::filesystem::path& bundleTop, std::string& reason);
    // The staged tree holds the executable a relaunch runs.
    static bool isRunnable(const std::filesystem::path& staged, const std::string& executableName);
    // Exchanges the trees; the old one is removed afterwards. The reason on
    // failure, when nothing has changed.
    static std::optional<std::string> exchange(const std::filesystem::path& staged,
                                               const std::filesystem::path& bundleTop);
    static void discard(const std::filesystem::path& staged);
};

} // namespace aurelune
