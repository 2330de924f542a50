#pragma once
// Switches LC_NUMERIC to French (decimal comma) for the scope, as GTK does
// in a French session, so that tests catch numbers written through the
// locale. When the system has no French locale, one is compiled once into
// the build folder with localedef and found through LOCPATH.

#include <string>

namespace aurelune::testing {

class FrenchNumericLocale {
public:
    FrenchNumericLocale();
    ~FrenchNumericLocale();
    FrenchNumericLocale(const FrenchNumericLocale&) = delete;
    FrenchNumericLocale& operator=(const FrenchNumericLocale&) = delete;

    // True when printf now writes a decimal comma.
    bool active() const { return m_active; }
    const std::string& failure() const { return m_failure; }

private:
    bool m_active = false;
    std::string m_failure;
};

} // namespace aurelune::testing
