#pragma once
// Standard base64 with "=" padding, read strictly: any character outside the
// alphabet (a line break or a space included), a length that is not a
// multiple of four or padding anywhere but at the end rejects the whole
// text. GLib's own decoder skips such characters, so a file path could pass
// for base64 there.

#include <optional>
#include <string>
#include <string_view>

namespace aurelune {

// The decoded bytes, or nothing when the text is not strict base64. The
// empty text decodes to no bytes.
std::optional<std::string> decodeStrictBase64(std::string_view text);

} // namespace aurelune
