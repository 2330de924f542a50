/*
 * Checks an update archive held in memory against an Ed25519 signature and unpacks it to disk with
 * libarchive. The two steps are separate calls: unpack does not look at the signature, so
 * signatureIsValid has to succeed on the same bytes first. Unpacking copies entry after entry from
 * a memory reader to a disk writer while the process's working folder is the destination, and
 * stops at the first error with a reason in French.
 */
#include "app/UpdateArchive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace aurelune {

namespace {

// GLib's decoder skips characters outside the alphabet instead of reporting them, so they are
// refused here first; that includes spaces and line breaks. The decoded length is left for the
// callers to check.
std::optional<std::string> decodeBase64(const std::string& text) {
    for (char c : text) {
        if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=') {
            return std::nullopt;
        }
    }
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::string out(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return out;
}

using PublicKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Gives a null key when the text is not base64, does not decode to exactly 32 bytes or is refused
// by OpenSSL; both public key checks rely on that null.
PublicKey ed25519Key(const std::string& publicKey) {
    auto raw = decodeBase64(publicKey);
    if (!raw || raw->size() != 32) {
        return {nullptr, &EVP_PKEY_free};
    }
    return {EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(raw->data()), 32),
            &EVP_PKEY_free};
}

// Entries of a bundle tree are plain relative paths.
bool isPlainRelativePath(const char* path) {
    // Whole components are compared, so "a/../b" is refused while "a..b/c" passes.
    if (!path || !*path || path[0] == '/') {
        return false;
    }
    gchar** parts = g_strsplit(path, "/", -1);
    bool plain = true;
    for (gchar** part = parts; *part; ++part) {
        if (g_strcmp0(*part, "..") == 0) {
            plain = false;
        }
    }
    g_strfreev(parts);
    return plain;
}

// Restores the working folder however the unpacking ends.
class WorkingFolder {
public:
    // The former folder is held as an open descriptor, so the return does not depend on its path.
    // The working folder belongs to the whole process: while this object lives, relative paths
    // used by other threads resolve in the new folder too.
    explicit WorkingFolder(const std::filesystem::path& folder)
        : m_previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Without a descriptor to return by, the folder is not changed at all.
        m_entered = m_previous >= 0 && ::chdir(folder.c_str()) == 0;
    }
    ~WorkingFolder() {
        if (m_previous >= 0) {
            if (::fchdir(m_previous) != 0) {
                g_warning("Could not return to the working folder");
            }
            ::close(m_previous);
        }
    }
    bool entered() const { return m_entered; }

private:
    int m_previous;
    bool m_entered = false;
};

} // namespace

bool UpdateArchive::publicKeyIsUsable(const std::string& publicKey) {
    return ed25519Key(publicKey) != nullptr;
}

bool UpdateArchive::signatureIsValid(const std::string& archive, const std::string& signature,
                                     const std::string& publicKey) {
    auto key = ed25519Key(publicKey);
    auto raw = decodeBase64(signature);
    if (!key || !raw || raw->size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named and the whole message goes to one
    // EVP_DigestVerify call instead of successive updates.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Only 1 means a match; 0 is a wrong signature and other values are errors, so the result must
    // not be used directly as a truth value.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw->data()),
                            raw->size(), reinterpret_cast<const unsigned char*>(archive.data()),
                            archive.size()) == 1;
}

std::optional<std::string> UpdateArchive::unpack(const std::string& archive,
                                                 const std::filesystem::path& destination) {
    std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                         &archive_read_free);
    std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(
        archive_write_disk_new(), &archive_write_free);
    archive_read_support_filter_xz(reader.get());
    archive_read_support_format_tar(reader.get());
    // The disk writer applies its own refusals of "..", absolute paths and symbolic links, in
    // addition to the check on each name below. Ownership is not among the flags, so the files
    // belong to the user who unpacks.
    const int flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                      ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_SECURE_SYMLINKS;
    archive_write_disk_set_options(writer.get(), flags);
    archive_write_disk_set_standard_lookup(writer.get());
    if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK) {
        return std::string("l’archive de la mise à jour est illisible");
    }
    // Relative entries land in the destination: the refusal of absolute
    // paths stays on, which a destination prefixed to each path would defeat.
    WorkingFolder inside(destination);
    if (!inside.entered()) {
        return std::string("le dossier de la mise à jour est inaccessible");
    }
    std::size_t entries = 0;
    while (true) {
        struct archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // Warnings count as failures too, since anything but ARCHIVE_OK ends the unpacking.
        if (status != ARCHIVE_OK) {
            return std::string("l’archive de la mise à jour est illisible");
        }
        // A hard link names a second path, its target, which has to pass the same test; for other
        // entries this is null.
        const char* hardlink = archive_entry_hardlink(entry);
        if (!isPlainRelativePath(archive_entry_pathname(entry)) ||
            (hardlink && !isPlainRelativePath(hardlink))) {
            return std::string("l’archive de la mise à jour contient un chemin refusé");
        }
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return std::string("l’archive de la mise à jour contient un chemin refusé");
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        // Each block carries its offset, so holes in a sparse file keep their place. The loop ends
        // on the entry's end or on an error, and the test after it tells them apart.
        while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                return std::string("la mise à jour ne peut pas être écrite");
            }
        }
        if (status != ARCHIVE_EOF || archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return std::string("l’archive de la mise à jour est incomplète");
        }
        ++entries;
    }
    // Closing applies the folder times and permissions that libarchive defers until their contents
    // are written. The entries' paths are relative, so this has to happen before the working
    // folder is restored.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return std::string("la mise à jour ne peut pas être écrite");
    }
    // A well-formed archive without entries reaches this point with no error, and would otherwise
    // pass for a successful update.
    if (entries == 0) {
        return std::string("l’archive de la mise à jour est vide");
    }
    return std::nullopt;
}

} // namespace aurelune
