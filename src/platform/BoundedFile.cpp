/*
 * Opens first and examines the descriptor afterwards, so that the file checked is the file read
 * even if the name comes to mean another one. An fstat turns away what is not regular or already
 * too large, then a read loop with a growing buffer catches what grew since.
 */
#include "platform/BoundedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace aurelune {

namespace {

// Closes the descriptor on every way out of the read; a negative value owns nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

BoundedRead refused() { return {BoundedRead::Status::Refused, {}}; }
BoundedRead unavailable() { return {BoundedRead::Status::Unavailable, {}}; }

// Errors of the moment or of access, which say nothing of the file itself.
bool saysNothingOfTheFile(int error) {
    switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EACCES:
    case EPERM:
    case EIO:
    case EINTR:
    case EAGAIN:
        return true;
    default:
        return false;
    }
}

} // namespace

BoundedRead readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes,
                            FinalLink link) {
    // O_NONBLOCK makes opening a FIFO with no writer return at once; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (link == FinalLink::Refuse) {
        // A link in the last path component then fails with ELOOP, which ends as Refused; links in
        // earlier folders are still followed.
        flags |= O_NOFOLLOW;
    }
    FileDescriptor file(::open(path.c_str(), flags));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return {BoundedRead::Status::Missing, {}};
        }
        return saysNothingOfTheFile(errno) ? unavailable() : refused();
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) > maxBytes) {
        return refused();
    }
    BoundedRead result{BoundedRead::Status::Read, {}};
    // The file may grow while it is read: keep reading until its end or one
    // byte past the limit, whichever comes first.
    const std::size_t ceiling = maxBytes + 1;
    // The spare byte lets an unchanged file reach its end without growing the buffer: 40 bytes get
    // 41. With a limit of 100, a growing file goes on to 82, then 101, and filling that means
    // refusal.
    result.text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == result.text.size()) {
            if (filled >= ceiling) {
                break;
            }
            result.text.resize(std::min(ceiling, filled * 2));
        }
        ssize_t n = ::read(file.get(), result.text.data() + filled, result.text.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return unavailable();
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes) {
        return refused();
    }
    result.text.resize(filled);
    return result;
}

} // namespace aurelune
