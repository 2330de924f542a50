#pragma once
// Reading a television's DNS-SD TXT record.

#include <map>
#include <string>
#include <string_view>

namespace aurelune::remote {

// The value of the key as text; "" when the key is missing or its bytes are
// not UTF-8.
std::string txtRecordString(const std::map<std::string, std::string>& txt, std::string_view key);

} // namespace aurelune::remote
