/*
 * Replaces an application folder with a new tree prepared beside it. A caller fills the folder
 * from makeStagingFolder, can test it with isRunnable, then hands it to exchange, or to discard
 * when the update is dropped.
 */
#include "app/BundleSwap.hpp"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace aurelune {

namespace fs = std::filesystem;

std::optional<fs::path> BundleSwap::makeStagingFolder(const fs::path& bundleTop,
                                                      std::string& reason) {
    std::string pattern = (bundleTop.parent_path() / ("." + bundleTop.filename().string() +
                                                       ".update-XXXXXX"))
                              .string();
    // The X's are replaced in place, so pattern then holds the real name, such as
    // /opt/.App.update-k3Xa9Q for /opt/App.
    if (!g_mkdtemp_full(pattern.data(), 0755)) {
        reason = "le dossier de l’application n’est pas modifiable (" +
                 std::string(std::strerror(errno)) + ")";
        return std::nullopt;
    }
    return fs::path(pattern);
}

bool BundleSwap::isRunnable(const fs::path& staged, const std::string& executableName) {
    auto executable = staged / "Contents" / "MacOS" / executableName;
    std::error_code error;
    return fs::is_regular_file(executable, error) && ::access(executable.c_str(), X_OK) == 0;
}

std::optional<std::string> BundleSwap::exchange(const fs::path& staged, const fs::path& bundleTop) {
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, bundleTop.c_str(), RENAME_EXCHANGE) != 0) {
        return std::string("l’application ne peut pas être remplacée (") + std::strerror(errno) +
               ")";
    }
    // After the exchange the staged path names the old tree. A failed removal does not undo the
    // success.
    discard(staged);
    return std::nullopt;
}

void BundleSwap::discard(const fs::path& staged) {
    std::error_code error;
    fs::remove_all(staged, error);
}

} // namespace aurelune
