/*
 * Looks up one TXT value and passes it on only if it is valid text.
 */
#include "remote/TxtRecord.hpp"

#include <glib.h>

namespace aurelune::remote {

std::string txtRecordString(const std::map<std::string, std::string>& txt, std::string_view key) {
    auto it = txt.find(std::string(key));
    // Given an explicit length, g_utf8_validate also refuses a value containing a zero byte.
    if (it == txt.end() ||
        !g_utf8_validate(it->second.data(), static_cast<gssize>(it->second.size()), nullptr)) {
        return {};
    }
    return it->second;
}

} // namespace aurelune::remote
