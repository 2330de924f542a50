#include "platform/UserDefaults.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace aurelune {

namespace fs = std::filesystem;

fs::path UserDefaults::standardPath() {
    return fs::path(g_get_user_config_dir()) / "aurelune" / "defaults.json";
}

UserDefaults::UserDefaults(fs::path file) : m_file(std::move(file)) { load(); }

void UserDefaults::load() {
    std::error_code error;
    if (!fs::exists(m_file, error) && !error) {
        return;  // no file yet
    }
    std::ifstream in(m_file, std::ios::binary);
    std::stringstream text;
    if (in) {
        text << in.rdbuf();
    }
    if (in) {
        if (auto parsed = json::parse(text.str()); parsed && parsed->is_object()) {
            m_values = std::move(*parsed);
            return;
        }
    }
    // Keep the unreadable file for the user instead of losing it at the next
    // write; if it cannot even be moved, nothing is written over it.
    auto aside = m_file;
    aside += ".corrupt-" + std::to_string(g_get_real_time() / G_USEC_PER_SEC);
    fs::rename(m_file, aside, error);
    if (error) {
        m_readOnly = true;
        g_warning("Settings file %s cannot be read; it is left as it is", m_file.c_str());
        return;
    }
    g_warning("Settings file %s was unreadable; kept as %s", m_file.c_str(), aside.c_str());
}

std::optional<json::Value> UserDefaults::get(const std::string& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return *it;
}

bool UserDefaults::set(const std::string& key, json::Value value) {
    auto next = m_values;
    next[key] = std::move(value);
    if (!write(next)) {
        return false;
    }
    m_values = std::move(next);
    return true;
}

bool UserDefaults::remove(const std::string& key) {
    if (!m_values.contains(key)) {
        return true;
    }
    auto next = m_values;
    next.erase(key);
    if (!write(next)) {
        return false;
    }
    m_values = std::move(next);
    return true;
}

bool UserDefaults::write(const json::Value& contents) const {
    if (m_readOnly) {
        return false;
    }
    std::error_code error;
    fs::create_directories(m_file.parent_path(), error);
    if (error) {
        return false;
    }
    auto text = contents.dump(2, ' ', false, json::Value::error_handler_t::replace) + "\n";
    auto temp = m_file;
    temp += ".tmp-XXXXXX";
    std::string pattern = temp.string();
    int fd = g_mkstemp_full(pattern.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && g_rename(pattern.c_str(), m_file.c_str()) == 0) {
        return true;
    }
    g_unlink(pattern.c_str());
    return false;
}

} // namespace aurelune
