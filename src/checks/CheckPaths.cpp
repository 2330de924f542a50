/*
 * Wraps GLib's path, address and file calls, copying each C string into a C++ value and freeing
 * the original.
 */
#include "checks/CheckPaths.hpp"

#include <glib.h>

namespace aurelune {

std::filesystem::path absoluteArgumentPath(const std::string& argument) {
    char* folder = g_get_current_dir();
    // From /home/a, "../b/x" gives /home/b/x; an absolute argument ignores the folder. Symbolic
    // links are not followed and the file need not exist.
    char* canonical = g_canonicalize_filename(argument.c_str(), folder);
    std::filesystem::path path(canonical);
    g_free(canonical);
    g_free(folder);
    return path;
}

std::string fileUrl(const std::filesystem::path& absolute) {
    char* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    std::string url = uri ? uri : "";
    g_free(uri);
    return url;
}

std::filesystem::path besideArgument(const std::filesystem::path& absolute,
                                     const std::string& name) {
    return absolute.parent_path() / name;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    char* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
        return std::nullopt;
    }
    // The length is passed on, so zero bytes inside the file do not cut the text short.
    std::string text(contents, length);
    g_free(contents);
    return text;
}

bool isUsableUrl(const std::string& text) {
    return !text.empty() && g_uri_split(text.c_str(), G_URI_FLAGS_NONE, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace aurelune
