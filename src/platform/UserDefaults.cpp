#include "platform/UserDefaults.hpp"

#include "platform/BoundedFile.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace aurelune {

namespace fs = std::filesystem;

fs::path UserDefaults::standardPath() {
    return fs::path(g_get_user_config_dir()) / "aurelune" / "defaults.json";
}

namespace {

// Far beyond any settings this app writes; a bigger file is not ours.
constexpr std::size_t kFileLimit = 4 * 1024 * 1024;

} // namespace

UserDefaults::UserDefaults(fs::path file) : m_file(std::move(file)) {
    m_values = readStored().value_or(json::Value::object());
}

std::optional<json::Value> UserDefaults::readStored() const {
    // A link to the settings is the user's own choice; its target must still
    // be a regular file.
    auto read = readBoundedFile(m_file, kFileLimit, FinalLink::Follow);
    if (read.status == BoundedRead::Status::Missing) {
        return json::Value::object();
    }
    if (read.status == BoundedRead::Status::Unavailable) {
        // Out of descriptors, say: the file may be fine, and is read again
        // at the next change. Nothing is written meanwhile.
        g_warning("Settings file %s cannot be read now", m_file.c_str());
        return std::nullopt;
    }
    if (read.status == BoundedRead::Status::Read) {
        if (auto parsed = json::parse(read.text); parsed && parsed->is_object()) {
            return std::move(*parsed);
        }
    }
    // Keep the unreadable file for the user instead of losing it at the next
    // write; if it cannot even be moved, nothing is written over it.
    std::error_code error;
    const auto stamp = std::to_string(g_get_real_time() / G_USEC_PER_SEC);
    auto aside = m_file;
    aside += ".corrupt-" + stamp;
    // Never over a file kept aside earlier in the same second.
    for (int n = 2; fs::exists(fs::symlink_status(aside)); ++n) {
        aside = m_file;
        aside += ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    fs::rename(m_file, aside, error);
    if (error) {
        g_warning("Settings file %s cannot be read; it is left as it is", m_file.c_str());
        return std::nullopt;
    }
    g_warning("Settings file %s was unreadable; kept as %s", m_file.c_str(), aside.c_str());
    return json::Value::object();
}

std::optional<json::Value> UserDefaults::get(const std::string& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return *it;
}

template <typename Change> bool UserDefaults::update(Change change) {
    auto next = readStored();
    if (!next) {
        return false;
    }
    if (!change(*next)) {
        m_values = std::move(*next);
        return true;  // nothing to write
    }
    if (!write(*next)) {
        return false;
    }
    m_values = std::move(*next);
    return true;
}

bool UserDefaults::set(const std::string& key, json::Value value) {
    return update([&](json::Value& stored) {
        stored[key] = std::move(value);
        return true;
    });
}

bool UserDefaults::remove(const std::string& key) {
    return update([&](json::Value& stored) { return stored.erase(key) > 0; });
}

bool UserDefaults::write(const json::Value& contents) const {
    std::error_code error;
    // Through a link, its target is replaced: the link is the user's and stays.
    auto target = m_file;
    if (fs::is_symlink(m_file, error)) {
        target = fs::weakly_canonical(m_file, error);
        if (error) {
            return false;
        }
    }
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return false;
    }
    auto text = contents.dump(2, ' ', false, json::Value::error_handler_t::replace) + "\n";
    auto temp = target;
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
    if (ok && g_rename(pattern.c_str(), target.c_str()) == 0) {
        return true;
    }
    g_unlink(pattern.c_str());
    return false;
}

} // namespace aurelune
