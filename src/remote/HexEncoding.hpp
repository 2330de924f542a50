#pragma once
// Bytes as lowercase hexadecimal text, two digits per byte: proofs, nonces
// and certificate fingerprints are written this way.

#include <string>
#include <string_view>

namespace aurelune::remote {

std::string hexEncodedBytes(std::string_view bytes);

} // namespace aurelune::remote
