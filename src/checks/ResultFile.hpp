#pragma once
// The one way the self-checks write a result file: the text goes to a
// temporary file beside the target, which is then renamed over it. A reader
// never sees half a file, and a link planted at the target's name is
// replaced, never followed. An earlier file is replaced; a directory at the
// name or a folder that cannot be written makes the write fail.

#include <filesystem>
#include <string>
#include <string_view>

namespace aurelune {

// Returns whether the file now holds the text; on failure, `error` (when
// given) receives the system's description of it.
bool writeResultFile(const std::filesystem::path& path, std::string_view contents,
                     std::string* error = nullptr);

} // namespace aurelune
