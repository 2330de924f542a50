/*
 * Tries the system's French locale first and, when setlocale refuses it, compiles one into the
 * build folder, points LOCPATH there and tries again. A last check prints a number, so active()
 * rests on real output and not on setlocale's word. Each way to fail leaves active() false with a
 * text in failure().
 */
#include "support/FrenchNumericLocale.hpp"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <string>

namespace aurelune::testing {

namespace {

constexpr const char* localeName = "fr_FR.UTF-8";

// snprintf follows LC_NUMERIC: 30.5 comes out as "30.5" in the C locale and as "30,5" in the
// French one.
bool writesDecimalComma() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 30.5);
    return std::string(text) == "30,5";
}

// Compiles the locale into <build>/test-locales once; concurrent test
// processes each compile into a temporary folder and the first rename wins.
std::string compileLocale(std::string& failure) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(AURELUNE_BINARY_DIR) / "test-locales";
    fs::path target = root / localeName;
    std::error_code error;
    if (fs::exists(target / "LC_NUMERIC", error)) {
        return root.string();
    }
    fs::create_directories(root, error);
    // The scratch folder lies inside root, so the later rename stays on one file system. g_mkdtemp
    // replaces the X's in place, and pattern then holds the real name.
    std::string pattern = (root / ".build-XXXXXX").string();
    if (!g_mkdtemp(pattern.data())) {
        failure = "cannot make a temporary folder in " + root.string();
        return {};
    }
    fs::path scratch = pattern;
    std::string output = (scratch / localeName).string();
    const char* argv[] = {"localedef", "-i", "fr_FR", "-f", "UTF-8", output.c_str(), nullptr};
    gint status = 0;
    GError* spawnError = nullptr;
    gchar* errors = nullptr;
    bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                            nullptr, nullptr, nullptr, &errors, &status, &spawnError);
    // A failed start fills spawnError; a localedef that ran and failed leaves its reason in
    // errors.
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
        failure = std::string("localedef failed: ") +
                  (spawnError ? spawnError->message : (errors ? errors : ""));
        g_clear_error(&spawnError);
        g_free(errors);
        fs::remove_all(scratch, error);
        return {};
    }
    g_free(errors);
    fs::rename(output, target, error); // fails harmlessly when another process won
    fs::remove_all(scratch, error);
    return root.string();
}

} // namespace

FrenchNumericLocale::FrenchNumericLocale() {
    if (!std::setlocale(LC_NUMERIC, localeName)) {
        auto path = compileLocale(m_failure);
        if (path.empty()) {
            return;
        }
        g_setenv("LOCPATH", path.c_str(), TRUE);
        if (!std::setlocale(LC_NUMERIC, localeName)) {
            m_failure = "the compiled locale was not found through LOCPATH";
            return;
        }
    }
    m_active = writesDecimalComma();
    if (!m_active) {
        m_failure = "the French locale does not write a decimal comma";
    }
}

FrenchNumericLocale::~FrenchNumericLocale() {
    // Goes back to "C", whatever was set before; LOCPATH stays set for the process.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace aurelune::testing
