#pragma once
// Paths and addresses given to the checks: a relative path resolves against
// the current folder, and result files go beside it.

#include <filesystem>
#include <optional>
#include <string>

namespace aurelune {

// The argument as an absolute, canonical path (no "." or ".." left).
std::filesystem::path absoluteArgumentPath(const std::string& argument);

// The file URL of an absolute path, with spaces, "#" and "%" encoded;
// empty when none can be made.
std::string fileUrl(const std::filesystem::path& absolute);

// `name` in the folder of `absolute`.
std::filesystem::path besideArgument(const std::filesystem::path& absolute, const std::string& name);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// A non-empty text that parses as a URI reference. (GLib alone accepts the
// empty text.)
bool isUsableUrl(const std::string& text);

} // namespace aurelune
