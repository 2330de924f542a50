#pragma once
// An address split into the parts the navigation rules compare, keeping the
// scheme and host as written: GLib lower-cases a parsed scheme, and some
// rules must see the text exactly as the page gave it.

#include <optional>
#include <string>
#include <string_view>

namespace aurelune {

struct UrlParts {
    // As written; `scheme` is the same lower-cased.
    std::string writtenScheme;
    std::string scheme;
    // As written; absent when the address has no authority.
    std::optional<std::string> host;
    // -1 when the address names no port.
    int port = -1;
    // Still percent-encoded.
    std::string path;

    // Nothing when the text is not an absolute address.
    static std::optional<UrlParts> parse(std::string_view text);

    // Whether both name no port, or both the same one.
    bool samePortAs(const UrlParts& other) const { return port == other.port; }
};

} // namespace aurelune
