#include "checks/ResultFile.hpp"

#include <glib.h>

namespace aurelune {

bool writeResultFile(const std::filesystem::path& path, std::string_view contents,
                     std::string* message) {
    GError* error = nullptr;
    // CONSISTENT writes a temporary file and renames it into place; the mode
    // is the one of a file the user makes, as narrowed by the umask.
    bool written = g_file_set_contents_full(path.c_str(), contents.data(),
                                            static_cast<gssize>(contents.size()),
                                            G_FILE_SET_CONTENTS_CONSISTENT, 0666, &error);
    if (error && message) {
        *message = error->message;
    }
    g_clear_error(&error);
    return written;
}

} // namespace aurelune
