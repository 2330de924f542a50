/*
 * Makes a uniquely named folder under the system's temporary directory, or throws if it cannot.
 */
#include "support/TempDir.hpp"

#include <glib.h>

#include <stdexcept>

namespace aurelune::testing {

TempDir::TempDir() {
    GError* error = nullptr;
    char* made = g_dir_make_tmp("aurelune-test-XXXXXX", &error);
    if (!made) {
        std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("cannot make a temporary folder: " + message);
    }
    m_path = made;
    g_free(made);
}

TempDir::~TempDir() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace aurelune::testing
