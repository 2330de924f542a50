/*
 * Makes the material of a signed update: a fresh key, a compressed archive held in a string, and
 * the files to serve. The archive is built first, the same bytes are signed and written to disk,
 * and the public half of the key goes to the updater under test. Keys and signatures are handed
 * out as base64 text.
 */
#pragma once
// Made at test time for the updater's tests: an Ed25519 key pair that signs,
// tar.xz archives in memory, and files written whole.

#include "support/Base64.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace aurelune::testing {

struct KeyPair {
    // The deleter frees the key with the pair. Being a unique_ptr, it also makes the pair movable
    // but not copyable.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};

    KeyPair() : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    std::string publicKey() const {
        // A raw Ed25519 public key is exactly 32 bytes, and a signature below exactly 64.
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key.get(), raw, &length);
        return base64(raw, length);
    }
    std::string sign(const std::string& bytes) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
        // No digest is named because Ed25519 does its own hashing. For the same reason the message
        // is signed in one call and not fed in pieces.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return base64(signature, length);
    }
};

struct ArchiveEntry {
    std::string path;
    std::string contents;
    // Octal, readable by all and writable by the owner; an entry that must be executable passes
    // 0755.
    int mode = 0644;
};

// A tar.xz made in memory.
inline std::string tarXz(const std::vector<ArchiveEntry>& entries) {
    std::string out;
    struct archive* writer = archive_write_new();
    archive_write_add_filter_xz(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open(
        writer, &out, nullptr,
        [](struct archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
            // Receives the compressed output block by block. Returning the full length tells
            // libarchive that the whole block was taken.
            static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
            return static_cast<la_ssize_t>(length);
        },
        nullptr);
    for (const auto& item : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, item.mode);
        // The size is part of the tar header, so it has to be set before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    // Closing flushes the last compressed data into `out`, so the string is complete only from
    // here on.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

inline void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    // Replaces an existing file. The temporary stream is closed when the statement ends, so the
    // contents can be read as soon as this returns.
    std::ofstream(path, std::ios::binary) << contents;
}

} // namespace aurelune::testing
