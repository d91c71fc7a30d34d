// The console buffers against the system's awkward answers: calls that a
// signal interrupts, that are cut short or would block, and a descriptor
// that fails once and could be read later.

#include "child.h"
#include "console.h"
#include "pattern.h"
#include "sanitizer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::atomic<int> signals{0};  // how many times the test's signal has come

std::atomic<int> writes_taking_nothing{0};  // how many more writes take no byte

}  // namespace

// The tests are linked with write wrapped (--wrap=write), so that a write
// can answer as a device may: 0, having taken nothing.
extern "C" ssize_t __real_write(int fd, const void* data, size_t size);  // NOLINT
extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size)   // NOLINT
{
    if (size > 0 && writes_taking_nothing > 0) {
        --writes_taking_nothing;
        return 0;
    }
    return __real_write(fd, data, size);
}

namespace {

extern "C" void count_signal(int /*signal*/)
{
    signals.fetch_add(1);
}

// A pipe whose ends are closed with it.
struct Pipe {
    std::array<int, 2> ends{-1, -1};
    Pipe()
    {
        EXPECT_EQ(pipe(ends.data()), 0);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        close_end(0);
        close_end(1);
    }
    [[nodiscard]] int read_end() const
    {
        return ends[0];
    }
    [[nodiscard]] int write_end() const
    {
        return ends[1];
    }
    void close_end(std::size_t which)
    {
        if (ends.at(which) >= 0) {
            close(ends.at(which));
            ends.at(which) = -1;
        }
    }
};

// Sends thread tid the test's signal, whose handler does not ask for calls
// to be restarted: a call it sleeps in then fails EINTR, or is cut short.
// Returns once the handler has run (false if it did not in time) and, with
// call, once tid sleeps in call again: it made the call anew.
bool interrupt(pid_t tid, child::Call call, child::Clock::time_point deadline)
{
    const int before = signals;
    if (tgkill(getpid(), tid, SIGALRM) != 0) {
        return false;
    }
    while (signals == before && child::Clock::now() < deadline) {
        std::this_thread::yield();
    }
    return signals > before && child::wait_asleep(tid, call, deadline);
}

// Reads fd to its end, a block at a time, each only while the writing
// thread sleeps in call (its pipe full) or once it says it is done, so that
// every write the writer makes meets a full pipe; with interrupted, the
// writer is sent the test's signal first each time, and must sleep in call
// again. Fails the test if the writer neither sleeps nor finishes in time,
// as one that spins never does.
std::string read_when_full(int fd, pid_t writer, child::Call call, const std::atomic<bool>& done,
                           bool interrupted = false)
{
    const auto deadline = child::Clock::now() + 30s;
    bool waited = true;
    std::string text;
    std::array<char, 1000> block{};
    for (;;) {
        while (waited && !done && !child::wait_asleep(writer, call, child::Clock::now())) {
            waited = child::Clock::now() < deadline;
        }
        if (waited && !done && interrupted) {
            // Done meanwhile, the writer no longer sleeps: that is not a failure.
            waited = interrupt(writer, call, deadline) || done;
        }
        const ssize_t n = read(fd, block.data(), block.size());
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            EXPECT_TRUE(waited) << "the writer did not wait for the full pipe in its call";
            return text;
        }
        if (n > 0) {
            text.append(block.data(), static_cast<std::size_t>(n));
        }
    }
}

// The test's signal has a handler that does not ask for calls to be
// restarted. It is sent to a thread once that thread sleeps in a call, so
// that under an emulator on a busy machine, too, the call is seen asleep,
// interrupted and made anew (a signal every millisecond kept an emulated
// thread from ever being seen asleep).
class Interrupted : public testing::Test {
  protected:
    void SetUp() override
    {
        signals = 0;
        struct sigaction action {};
        action.sa_handler = count_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ(sigaction(SIGALRM, &action, &old_action_), 0);
    }

    void TearDown() override
    {
        sigaction(SIGALRM, &old_action_, nullptr);
    }

    // Waits until thread tid sleeps in call, interrupts it, and waits until
    // it sleeps in call again. Returns false if that does not come in time.
    static bool wait_interrupted(pid_t tid, child::Call call)
    {
        const auto deadline = child::Clock::now() + 30s;
        return child::wait_asleep(tid, call, deadline) && interrupt(tid, call, deadline);
    }

  private:
    struct sigaction old_action_ {};
};

TEST_F(Interrupted, ReadCarriesOn)
{
    Pipe pipe;
    const pid_t reader = gettid();
    std::thread writer([&] {
        EXPECT_TRUE(wait_interrupted(reader, child::Call::Read))
            << "the reader was not interrupted in its read and back in it";
        EXPECT_EQ(write(pipe.write_end(), "2 Ann\n", 6), 6);
        pipe.close_end(1);
    });
    console::Input input(pipe.read_end());
    std::istream in(&input);
    int choice = 0;
    std::string word;
    in >> choice >> word;
    writer.join();
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(word, "Ann");
    EXPECT_EQ(input.error(), 0);
}

// The pipe is full when the write begins, so it blocks with nothing
// written until the reader comes; a signal comes meanwhile, and before
// each block the reader drains (where a write may be cut short). Left
// non-blocking, the output waits in poll instead, and the signals
// interrupt the wait.
class InterruptedWrite : public Interrupted, public testing::WithParamInterface<bool> {};

TEST_P(InterruptedWrite, CarriesOn)
{
    const bool blocking = GetParam();
    Pipe pipe;
    fcntl(pipe.write_end(), F_SETFL, O_NONBLOCK);
    std::string filled;
    for (const std::string block(4096, 'f'); write(pipe.write_end(), block.data(), 4096) > 0;) {
        filled += block;
    }
    if (blocking) {
        fcntl(pipe.write_end(), F_SETFL, 0);
    }
    std::string got;
    std::atomic<bool> done{false};
    const pid_t writer = gettid();
    const child::Call call = blocking ? child::Call::Write : child::Call::Poll;
    std::thread reader([&] {
        EXPECT_TRUE(wait_interrupted(writer, call))
            << "the writer was not interrupted in its wait and back in it";
        got = read_when_full(pipe.read_end(), writer, call, done, true);
    });
    const std::string text = pattern(100000);
    int error = -1;
    {
        console::Output output(pipe.write_end());
        std::ostream out(&output);
        out << text << std::flush;
        error = output.error();
    }
    done = true;
    pipe.close_end(1);
    reader.join();
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(got == filled + text)
        << got.size() << " bytes arrived of " << filled.size() + text.size();
}

INSTANTIATE_TEST_SUITE_P(Console, InterruptedWrite, testing::Bool(), [](const auto& test) {
    return std::string(test.param ? "Blocking" : "NonBlocking");
});

// A descriptor left non-blocking: a write finds the pipe full, or room for
// part of what it hands over, and the output waits and carries on.
TEST(ConsoleOutput, WaitsOnANonBlockingDescriptor)
{
    Pipe pipe;
    fcntl(pipe.write_end(), F_SETFL, O_NONBLOCK);
    std::string got;
    std::atomic<bool> done{false};
    const pid_t writer = gettid();
    std::thread reader(
        [&] { got = read_when_full(pipe.read_end(), writer, child::Call::Poll, done); });
    const std::string text = pattern(300000);
    int error = -1;
    {
        console::Output output(pipe.write_end());
        std::ostream out(&output);
        for (std::size_t at = 0; at < text.size(); at += 1000) {
            out << text.substr(at, 1000);
        }
        out << std::flush;
        error = output.error();
    }
    done = true;
    pipe.close_end(1);
    reader.join();
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(got == text) << got.size() << " bytes arrived of " << text.size();
}

// A descriptor left non-blocking with nothing in it yet: the input waits
// for what comes.
TEST(ConsoleInput, WaitsOnANonBlockingDescriptor)
{
    Pipe pipe;
    fcntl(pipe.read_end(), F_SETFL, O_NONBLOCK);
    const pid_t reader = gettid();
    std::thread writer([&] {
        EXPECT_TRUE(child::wait_asleep(reader, child::Call::Poll, child::Clock::now() + 20s))
            << "the reader did not wait in poll";
        EXPECT_EQ(write(pipe.write_end(), "7\n", 2), 2);
        pipe.close_end(1);
    });
    console::Input input(pipe.read_end());
    std::istream in(&input);
    int choice = 0;
    in >> choice;
    writer.join();
    EXPECT_EQ(choice, 7);
    EXPECT_EQ(input.error(), 0);
}

// Runs work in a child process that may open no descriptor, where poll
// fails at once (it may not watch more descriptors than that). Returns the
// child's exit status; minus one if it had to be killed, still running.
int with_no_descriptors(const std::function<int()>& work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit none{};
        getrlimit(RLIMIT_NOFILE, &none);
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
        _exit(work());
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(1ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A descriptor that would block, and no way to wait for it: the call fails
// with the reason it would block, rather than being made again and again.
TEST(Console, FailsWhereItCannotWait)
{
    if (address_sanitizer) {
        GTEST_SKIP() << "the sanitizers' checks open descriptors of their own";
    }
    Pipe pipe;
    fcntl(pipe.read_end(), F_SETFL, O_NONBLOCK);
    fcntl(pipe.write_end(), F_SETFL, O_NONBLOCK);
    const int reading = with_no_descriptors([&] {
        console::Input input(pipe.read_end());
        std::istream in(&input);
        int choice = 0;
        in >> choice;
        return input.error() == EAGAIN ? 0 : 1;
    });
    EXPECT_EQ(reading, 0) << "reading an empty pipe";
    while (write(pipe.write_end(), "full", 4) > 0) {
    }
    const int writing = with_no_descriptors([&] {
        console::Output output(pipe.write_end());
        std::ostream out(&output);
        out << "Select: " << std::flush;
        return output.error() == EAGAIN ? 0 : 1;
    });
    EXPECT_EQ(writing, 0) << "writing to a full pipe";
}

// Once a read has failed, the input reads no more, even where a read would
// now succeed: the first failure stands.
TEST(ConsoleInput, ReadsNoMoreAfterAFailedRead)
{
    Pipe pipe;
    const int fd = dup(pipe.read_end());
    close(fd);  // a number with no descriptor behind it, for now
    console::Input input(fd);
    std::istream in(&input);
    std::string word;
    EXPECT_FALSE(in >> word);
    EXPECT_EQ(input.error(), EBADF);
    ASSERT_EQ(dup2(pipe.read_end(), fd), fd);
    EXPECT_EQ(write(pipe.write_end(), "Ann\n", 4), 4);
    in.clear();
    EXPECT_FALSE(in >> word);
    EXPECT_EQ(input.error(), EBADF);
    close(fd);
}

// A write that takes nothing of a buffer that is not empty is a write
// error, not a call to make again and again: once, and the output fails.
TEST(ConsoleOutput, FailsAtAWriteThatTakesNothing)
{
    Pipe pipe;
    console::Output output(pipe.write_end());
    std::ostream out(&output);
    writes_taking_nothing = 1000;
    out << "Select: " << std::flush;
    const int left = writes_taking_nothing.exchange(0);
    EXPECT_EQ(output.error(), EIO);
    EXPECT_EQ(left, 999) << "writes that took nothing: " << 1000 - left;
    EXPECT_FALSE(out.good());
}

// The last word is one line in one write, also when its text is too long
// for a pipe to keep whole: the text is cut, the line end kept.
TEST(Console, SaysItsLastWordInOneWholeLine)
{
    const struct {
        std::size_t size;
        std::size_t kept;
    } cases[] = {{0, 0}, {50, 50}, {504, 504}, {505, 504}, {10000, 504}};
    for (const auto& c : cases) {
        SCOPED_TRACE("text of " + std::to_string(c.size));
        Pipe pipe;
        const std::string text = pattern(c.size);
        EXPECT_EQ(console::fail(text, pipe.write_end()), 1);
        pipe.close_end(1);
        std::array<char, 1024> block{};
        const ssize_t n = read(pipe.read_end(), block.data(), block.size());
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(block.data(), static_cast<std::size_t>(n)),
                  "velka: " + text.substr(0, c.kept) + "\n");
        EXPECT_EQ(read(pipe.read_end(), block.data(), block.size()), 0) << "a second write";
    }
}

}  // namespace
