#pragma once
// TLS certificates made by OpenSSL at test time: nothing is committed, and
// each test can have the odd certificate it needs (another name, expired).

#include <string>

namespace aurelune::testing {

struct TestCertificate {
    std::string certificatePem;
    std::string privateKeyPem;
    std::string sha256; // of the DER form, lowercase hex: what a pin holds

    std::string pem() const { return certificatePem + privateKeyPem; }
};

// A self-signed certificate for `commonName`, valid from `validFromDays`
// to `validToDays` around now (negative days lie in the past).
TestCertificate makeSelfSignedCertificate(const std::string& commonName, int validFromDays = -1,
                                          int validToDays = 30);

} // namespace aurelune::testing
