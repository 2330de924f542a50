#pragma once
// A downloaded update: its Ed25519 signature is checked over the exact bytes
// before anything else reads them, and only then is the archive (a tar.xz
// of the bundle tree) unpacked, refusing absolute paths, ".." and paths
// through symbolic links.

#include <filesystem>
#include <optional>
#include <string>

namespace aurelune {

class UpdateArchive {
public:
    // `publicKey` and `signature` are base64: a raw 32-byte Ed25519 key and
    // a 64-byte signature.
    static bool signatureIsValid(const std::string& archive, const std::string& signature,
                                 const std::string& publicKey);
    // True when `publicKey` is a usable key at all.
    static bool publicKeyIsUsable(const std::string& publicKey);

    // Unpacks into `destination` (an existing empty folder). The reason on
    // failure; the folder may then hold part of the tree and is the caller's
    // to remove.
    static std::optional<std::string> unpack(const std::string& archive,
                                             const std::filesystem::path& destination);
};

} // namespace aurelune
