// The game where its environment works against it: descriptors left
// non-blocking, a peer that resets the connection, memory that runs out,
// tokens without end, and a checker watching every access it makes.

#include "child.h"
#include "screens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace screens;

// AddressSanitizer reserves more address space than a memory limit leaves,
// and cannot run under valgrind.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif

// A parent may leave standard input and output non-blocking. The game waits
// for them as for blocking ones: it reads once the answer comes, and its
// output waits for a reader that is slow to come, with nothing lost.
TEST(Velka, WaitsOnDescriptorsLeftNonBlocking)
{
    if (child::windows()) {
        GTEST_SKIP() << "Windows pipes have no non-blocking mode to leave";
    }
    const auto deadline = child::Clock::now() + 30s;
    auto process = child::start(child::Input::NonBlocking, child::Output::NonBlocking);
    std::string seen;
    if (!child::read_until(process, seen, main_menu(), deadline)) {
        child::finish(process, "", child::Then::Close, child::Clock::now());  // ends it
        FAIL() << "the first menu did not come";
    }
    std::this_thread::sleep_for(50ms);  // the game now waits for input that is not there
    // More than a pipe holds comes back before the test reads any of it.
    constexpr int answers = 2000;
    child::type(process, times(answers, "3\n") + "7\n");
    std::this_thread::sleep_for(200ms);
    const auto result = child::finish(process, "", child::Then::Close, deadline);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out == times(answers, main_menu()))
        << "output of " << result.out.size() << " bytes, not the " << answers << " menus";
}

// The player stops the game (Ctrl-Z) while it is blocked writing a long
// name into a full pipe, and continues it: the write that the stop cut short
// is carried on, and nothing is lost.
TEST(Velka, LosesNothingWhenStoppedAndContinued)
{
    if (child::windows()) {
        GTEST_SKIP() << "Windows has no stop and continue signals";
    }
    const std::string name(200000, 'N');
    const auto deadline = child::Clock::now() + 30s;
    auto process = child::start();
    child::type(process, "1 " + name + " 7\n");
    std::this_thread::sleep_for(200ms);  // the pipe is full by now, and the game waits in a write
    kill(process.pid, SIGSTOP);
    std::this_thread::sleep_for(50ms);
    kill(process.pid, SIGCONT);
    const auto result = child::finish(process, "", child::Then::Close, deadline);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == main_menu() + login(name) + main_menu(name))
        << "output of " << result.out.size() << " bytes";
}

// Standard input and output are one socket, and the peer closes it with the
// menu unread: the read fails, and that is what is reported. The line end
// that ends a run at end of input would go to the dead socket and turn the
// read error into a write error, or into death by SIGPIPE.
TEST(Velka, ReportsAReadErrorThoughOutputHasGoneToo)
{
    if (child::windows()) {
        GTEST_SKIP() << "a socket as standard input is not a Windows console's";
    }
    const auto deadline = child::Clock::now() + 20s;
    auto process = child::start(child::Input::Socket, child::Output::Socket);
    // The whole menu waits in the socket, looked at but not taken.
    std::string menu(main_menu().size(), '\0');
    while (recv(process.out, menu.data(), menu.size(), MSG_PEEK) < static_cast<long>(menu.size())) {
        pollfd more{process.out, POLLIN, 0};
        if (child::Clock::now() > deadline || poll(&more, 1, 1000) < 0) {
            child::finish(process, "", child::Then::Close, child::Clock::now());  // ends it
            FAIL() << "the menu did not come";
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(menu, main_menu());
    child::leave(process);
    const auto result = child::finish(process, "", child::Then::Close, deadline);
    EXPECT_EQ(result.err, "velka: read error: Connection reset by peer\n");
    EXPECT_EQ(result.status, 1);
}

// A name too large for the memory left ends the run with a message and
// status 1, as any failure does: never as if the input had ended.
TEST(Velka, SaysSoWhenMemoryRunsOut)
{
    if (address_sanitizer || child::emulated()) {
        GTEST_SKIP() << "the limit would bind the sanitizer, emulator or wine, not the game";
    }
    if (!child::on_path("prlimit")) {
        GTEST_SKIP() << "prlimit is not installed";
    }
    const std::string name(100 << 20, 'N');
    const auto result = child::run("1 " + name + " 7\n", child::Input::Pipe, child::Output::Pipe,
                                   30s, {"prlimit", "--as=" + std::to_string(64 << 20), "--"});
    EXPECT_EQ(result.err, "velka: out of memory\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out == main_menu() + login("")) << result.out.substr(0, 1000);
}

// Types token and " 3", checks that the game drops the token and shows the
// main menu again, and answers 7. Returns the game's peak memory in KiB.
long peak_after(const std::string& token, const char* what)
{
    const auto deadline = child::Clock::now() + 60s;
    auto process = child::start();
    child::type(process, token + " 3\n");
    std::string seen;
    const bool waits = child::read_until(process, seen, main_menu() + main_menu(), deadline);
    const long peak = child::peak_kib(process);
    const auto result = child::finish(process, "7\n", child::Then::Close, deadline);
    EXPECT_TRUE(waits) << what;
    EXPECT_EQ(result.status, 0) << what;
    EXPECT_EQ(result.err, "") << what;
    return peak;
}

// A token that is not a selection is dropped without being held, and a
// selection of any length is read digit by digit: a long token costs no
// memory, whatever its bytes, and the answer after it still counts. The
// game's peak is read while it waits at the menu that follows the token.
TEST(Velka, ReadsTokensOfAnyLengthInBoundedMemory)
{
    if (child::windows()) {
        GTEST_SKIP() << "the memory measured would be wine's";
    }
    const std::size_t size = 16 << 20;
    const long margin_kib = 4 << 10;  // a token held whole would take four times as much
    const struct {
        const char* what;
        std::string token;
    } cases[] = {
        {"NUL bytes", std::string(size, '\0')},
        {"letters", std::string(size, 'a')},
        {"bytes 0xE9", std::string(size, '\xE9')},
        {"plus signs", std::string(size, '+')},
        {"digits", std::string(size, '9')},
        {"a sign and digits", "-" + std::string(size, '1')},
        {"zeros, then 3", std::string(size, '0') + "3"},
    };
    const long at_once = peak_after("", "no token");
    for (const auto& c : cases) {
        EXPECT_LT(peak_after(c.token, c.what), at_once + margin_kib) << c.what;
    }
}

// Under valgrind's checker, a whole run reads and writes only memory it
// may, to the end: the standard streams' flush at exit included.
TEST(Velka, MakesNoInvalidAccessToTheEnd)
{
    if (address_sanitizer || child::emulated()) {
        GTEST_SKIP() << "valgrind checks a native program built without a sanitizer";
    }
    if (!child::on_path("valgrind")) {
        GTEST_SKIP() << "valgrind is not installed";
    }
    for (const char* input : {"7\n", "1 Ann"}) {
        const auto result = child::run(input, child::Input::Pipe, child::Output::Pipe, 60s,
                                       {"valgrind", "-q", "--error-exitcode=99"});
        EXPECT_EQ(result.status, 0) << input;
        EXPECT_EQ(result.err, "") << input;
    }
}

}  // namespace
