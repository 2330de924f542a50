/*
 * Drives writeAll over real pipes, once with a reader that drains slowly in small blocks and once
 * with no reader left.
 */
#include "checks/StandardOutput.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace aurelune {
namespace {

TEST(StandardOutputTest, WritesATextLargerThanAPipeHoldsWhole) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // One mebibyte exceeds a default Linux pipe's 64 KiB, so the write needs the thread reading
    // alongside it.
    std::string text(1 << 20, 'x');
    text.back() = '\n';
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    EXPECT_TRUE(writeAll(text, fds[1]));
    ::close(fds[1]);
    // The reader stops at end of file, so the write end must be closed before this join.
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received, text);
}

TEST(StandardOutputTest, ReportsAReaderThatIsGone) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // By default SIGPIPE would kill the test process before writeAll could report the failure.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(writeAll("AURELUNE\n", fds[1]));
    std::signal(SIGPIPE, previous);
    ::close(fds[1]);
}

} // namespace
} // namespace aurelune
