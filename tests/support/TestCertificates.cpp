/*
 * Builds a P-256 key and a certificate signed with that same key, then exports both as PEM text.
 * The fingerprint is a SHA-256 over the certificate's DER bytes, so it identifies this exact
 * certificate and changes with each one made.
 */
#include "support/TestCertificates.hpp"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace aurelune::testing {

namespace {

// The BIO keeps ownership of its buffer, so the bytes are copied out before it is freed.
std::string readBio(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

TestCertificate makeSelfSignedCertificate(const std::string& commonName, int validFromDays,
                                          int validToDays) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert) {
        throw std::runtime_error("OpenSSL cannot make a key");
    }
    // Shared by all calls so that each certificate gets its own serial number; the counter has no
    // lock.
    static long serial = 1;
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Days become seconds from now: -1 gives -86400, a start one day ago. Two negative values give
    // an expired certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(validFromDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(validToDays) * 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // Issuer equal to subject is what makes it self-issued.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    // An address as the name is given as the address too, which is what
    // clients that check names compare.
    if (!commonName.empty() &&
        commonName.find_first_not_of("0123456789.") == std::string::npos) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
        std::string value = "IP:" + commonName;
        if (X509_EXTENSION* extension =
                X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, value.c_str())) {
            X509_add_ext(cert.get(), extension, -1);
            X509_EXTENSION_free(extension);
        }
    }
    // Signing comes last because the signature covers every field set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        throw std::runtime_error("OpenSSL cannot sign a certificate");
    }

    TestCertificate result;
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(certBio.get(), cert.get());
    result.certificatePem = readBio(certBio.get());
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    result.privateKeyPem = readBio(keyBio.get());

    // Starting from null makes OpenSSL allocate the buffer, which is then freed here.
    unsigned char* der = nullptr;
    int length = i2d_X509(cert.get(), &der);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(der, static_cast<std::size_t>(length), digest, &digestLength, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < digestLength; ++i) {
        result.sha256 += kDigits[digest[i] >> 4];
        result.sha256 += kDigits[digest[i] & 0x0f];
    }
    return result;
}

} // namespace aurelune::testing
