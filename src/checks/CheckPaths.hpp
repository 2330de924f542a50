#pragma once
// Paths given to the checks on the command line: a relative path resolves
// against the current folder, and result files go beside it.

#include <filesystem>
#include <string>

namespace aurelune {

// The argument as an absolute, canonical path (no "." or ".." left).
std::filesystem::path absoluteArgumentPath(const std::string& argument);

// The file URL of an absolute path, with spaces, "#" and "%" encoded;
// empty when none can be made.
std::string fileUrl(const std::filesystem::path& absolute);

// `name` in the folder of `absolute`.
std::filesystem::path besideArgument(const std::filesystem::path& absolute, const std::string& name);

} // namespace aurelune
