#pragma once
// Finding the pairing payload in a photo of the television's QR code.

#include "remote/TelevisionFlows.hpp"

#include <string>

namespace aurelune::remote {

// Loads a PNG or JPEG (its embedded orientation applied, transparency laid
// on white, as a code shown on a transparent background would otherwise be
// lost), reads its QR codes and gives the first text that begins with the
// pairing prefix. The text holds the pairing secret: it is never logged.
QrReadResult readPairingImage(const std::string& path);

} // namespace aurelune::remote
