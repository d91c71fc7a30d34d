// The game where its environment works against it: descriptors left
// non-blocking, a peer that resets the connection, memory that runs out,
// tokens without end, and a checker watching every access it makes.

#include "child.h"
#include "failed.h"
#include "sanitizer.h"
#include "screens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace screens;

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
    // The game waits for input that is not there yet. Under jco its shim
    // reads on a thread of its own, which spins on a descriptor left
    // non-blocking: there is no waiting to see.
    EXPECT_TRUE(child::jco() || child::wait_asleep(process.pid, child::Call::Poll, deadline));
    // More than a pipe holds comes back before the test reads any of it.
    constexpr int answers = 2000;
    child::type(process, times(answers, "3\n") + "7\n");
    EXPECT_TRUE(child::wait_output_full(process, child::Call::Poll, deadline));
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
    EXPECT_TRUE(child::wait_output_full(process, child::Call::Write, deadline));
    kill(process.pid, SIGSTOP);
    EXPECT_TRUE(child::wait_stopped(process.pid, deadline));
    kill(process.pid, SIGCONT);
    const auto result = child::finish(process, "", child::Then::Close, deadline);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == main_menu() + login(name) + main_menu(name))
        << "output of " << result.out.size() << " bytes";
}

// What the game has written before it reads a cut answer, and the answer.
struct CutCase {
    const char* input;
    std::string screens;
};

// Answers cut short by a failed read, at either menu: a selection, a bad
// token, a sign, a name. The read that failed may have ended the answer
// early, so it is not acted on, and nothing more is written.
const CutCase cut_cases[] = {
    {"", main_menu()},
    {"7", main_menu()},
    {"007", main_menu()},
    {"+7", main_menu()},
    {"3", main_menu()},
    {"-", main_menu()},
    {"abc", main_menu()},
    {"1 An", main_menu() + login("")},
    {"2 7", main_menu() + game_menu()},
    {"2 -", main_menu() + game_menu()},
    {"1 Ann 2 4", main_menu() + login("Ann") + main_menu("Ann") + game_menu("Ann")},
};

// What the peer saw before it left, and how the game ended.
struct Cut {
    std::string seen;
    child::Result result;
};

// Standard input and output are one socket. The peer types c's input, sees
// its screens come, and leaves with them unread: the game's next read fails
// with the connection reset. Acting on the answer would write into the dead
// socket, which SIGPIPE, at its default, punishes.
Cut reset_after(const CutCase& c)
{
    const auto deadline = child::Clock::now() + 20s;
    auto process = child::start(child::Input::Socket, child::Output::Socket);
    child::type(process, c.input);
    // All the screens wait in the socket, looked at but not taken.
    std::string seen(c.screens.size() + 1, '\0');
    long size = 0;
    while ((size = recv(process.out, seen.data(), seen.size(), MSG_PEEK)) <
               static_cast<long>(c.screens.size()) &&
           child::Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    seen.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    child::leave(process);
    return {seen, child::finish(process, "", child::Then::Close, deadline)};
}

// A terminal with no line editing hands over each key as it is typed; it
// hangs up once c's input is typed and its screens have come, and the
// game's next read fails. A write to it would fail too, so the first
// failure must be the one reported. Left non-blocking, the game waits in
// poll, not in read, and its read after the hang-up finds no error but
// what looks like the end of input.
Cut hang_up_after(const CutCase& c, child::Input terminal)
{
    const auto deadline = child::Clock::now() + 20s;
    auto process = child::start(terminal, child::Output::Terminal);
    std::string seen;
    if (child::read_until(process, seen, main_menu(), deadline)) {
        child::type(process, c.input);
        child::read_until(process, seen, c.screens, deadline);
        // The game has taken the keys, and waits for more.
        const auto call =
            terminal == child::Input::Terminal ? child::Call::Read : child::Call::Poll;
        EXPECT_TRUE(child::wait_asleep(process.pid, call, deadline));
    }
    child::hang_up(process);
    return {seen, child::finish(process, "", child::Then::Close, deadline)};
}

// Checks that the game showed c's screens and no more, and reported error.
void check_cut(const CutCase& c, const Cut& cut, const std::string& error)
{
    EXPECT_EQ(cut.seen, c.screens);
    EXPECT_TRUE(failed_with(cut.result, "velka: read error: " + error + "\n"));
}

TEST(Velka, ReportsAReadErrorThatCutsAnAnswerShort)
{
    if (child::windows()) {
        GTEST_SKIP() << "a socket as standard input is not a Windows console's";
    }
    if (child::jco()) {
        GTEST_SKIP() << child::jco_throws;
    }
    for (const auto& c : cut_cases) {
        SCOPED_TRACE("input '" + std::string(c.input) + "'");
        check_cut(c, reset_after(c), "Connection reset by peer");
    }
}

// The terminal the game plays on: left blocking, or non-blocking.
class HangUp : public testing::TestWithParam<child::Input> {};

TEST_P(HangUp, IsAReadError)
{
    if (child::windows()) {
        GTEST_SKIP() << "a pseudo-terminal is not a Windows console";
    }
    if (child::node()) {
        GTEST_SKIP() << "Node reads a hung-up terminal as ended, and aborts restoring it at exit";
    }
    for (const auto& c : cut_cases) {
        SCOPED_TRACE("input '" + std::string(c.input) + "'");
        check_cut(c, hang_up_after(c, GetParam()), "Input/output error");
    }
}

INSTANTIATE_TEST_SUITE_P(Velka, HangUp,
                         testing::Values(child::Input::Terminal, child::Input::NonBlockingTerminal),
                         [](const auto& test) {
                             return test.param == child::Input::Terminal ? "Blocking"
                                                                         : "NonBlocking";
                         });

// Types c's input at a terminal that edits lines, then Ctrl-D once its
// screens have come; checks that the game ended there, as at end of input.
void check_ctrl_d_after(const CutCase& c)
{
    const auto deadline = child::Clock::now() + 20s;
    auto process = child::start(child::Input::LineTerminal, child::Output::Terminal);
    std::string seen;
    child::type(process, c.input);
    child::read_until(process, seen, c.screens, deadline);
    child::type(process, "\x04");
    const auto result = child::finish(process, "", child::Then::Hold, deadline);
    EXPECT_EQ(seen + result.out, c.screens + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.timed_out);
}

// At a terminal that edits lines, Ctrl-D on an empty line is the end of
// the input, not a hang-up: the game ends as at the end of a pipe, status
// 0 and a line end, at the first Ctrl-D.
TEST(Velka, EndsAtCtrlDAtATerminal)
{
    if (child::windows()) {
        GTEST_SKIP() << "a pseudo-terminal is not a Windows console";
    }
    const CutCase cases[] = {
        {"", main_menu()},
        {"3\n", times(2, main_menu())},
        {"1 Ann\n", main_menu() + login("Ann") + main_menu("Ann")},
        {"2\n", main_menu() + game_menu()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input '" + std::string(c.input) + "'");
        check_ctrl_d_after(c);
    }
}

// Why a limit cannot be tested here: it would bind another program.
const char* const limit_binds_another =
    "the limit would bind the sanitizer, emulator or wine, not the game";

// A name too large for the memory left ends the run with a message and
// status 1, as any failure does: never as if the input had ended. Natively
// the test limits the address space to 64 MiB; the WebAssembly module has
// its own bound, 256 MiB.
TEST(Velka, SaysSoWhenMemoryRunsOut)
{
    if (address_sanitizer || (child::emulated() && !child::node())) {
        GTEST_SKIP() << limit_binds_another;
    }
    if (!child::node() && !child::on_path("prlimit")) {
        GTEST_SKIP() << "prlimit is not installed";
    }
    const std::string name((child::node() ? 300U : 100U) << 20, 'N');
    const std::vector<std::string> limit = {"prlimit", "--as=" + std::to_string(64 << 20), "--"};
    const auto result = child::run("1 " + name + " 7\n", child::Input::Pipe, child::Output::Pipe,
                                   30s, child::node() ? std::vector<std::string>{} : limit);
    EXPECT_TRUE(failed_with(result, "velka: out of memory\n"));
    EXPECT_TRUE(result.out == main_menu() + login("")) << result.out.substr(0, 1000);
}

// Why the game cannot be run under limits here; empty if it can: the limit
// must bind the game itself, and the tools that lay out a run alike each
// time and limit it must be installed.
std::string why_not_limited()
{
    if (address_sanitizer || child::emulated()) {
        return limit_binds_another;
    }
    if (!child::on_path("setarch") || !child::on_path("prlimit")) {
        return "setarch or prlimit is not installed";
    }
    return "";
}

// Runs the game on input with the limits given to prlimit, its address
// space laid out the same each run, so that a limit binds at the same point.
child::Result run_limited(const std::vector<std::string>& limits, const std::string& input,
                          child::Input in = child::Input::Pipe,
                          child::Output out = child::Output::Pipe)
{
    std::vector<std::string> wrapper = {"setarch", "-R", "prlimit"};
    wrapper.insert(wrapper.end(), limits.begin(), limits.end());
    wrapper.insert(wrapper.end(), {"--", "env", "-i"});
    return child::run(input, in, out, 30s, wrapper);
}

// The least of low..high (KiB, high taken) where works holds, by bisection:
// it must fail at low and hold at high and above.
long least(long low, long high, const std::function<bool(long)>& works)
{
    while (high - low > 1) {
        const long middle = low + (high - low) / 2;
        (works(middle) ? high : low) = middle;
    }
    return high;
}

// On the least stack on which a whole session plays, each failure still
// gives its message: reporting one takes no more stack than playing.
TEST(Velka, ReportsFailuresWithinTheStackASessionNeeds)
{
    if (const std::string why = why_not_limited(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string session = "1 Ann 2 7 7\n";
    const std::string screens =
        main_menu() + login("Ann") + main_menu("Ann") + game_menu("Ann") + main_menu("Ann");
    auto stack = [](long kib) {
        return "--stack=" + std::to_string(kib << 10);
    };
    auto plays = [&](long kib) {
        const auto result = run_limited({stack(kib)}, session);
        return result.status == 0 && result.out == screens;
    };
    ASSERT_TRUE(plays(1024)) << "the session does not play on a stack of 1 MiB";
    const long kib = least(4, 1024, plays);
    const std::string name(100 << 20, 'N');
    const struct {
        const char* what;
        std::string input;
        child::Input in;
        child::Output out;
        std::string limit;
        const char* error;
    } cases[] = {
        {"read error", "", child::Input::Directory, child::Output::Pipe, stack(kib),
         "velka: read error: Is a directory\n"},
        {"write error", "7\n", child::Input::Pipe, child::Output::Full, stack(kib),
         "velka: write error: No space left on device\n"},
        {"out of memory", "1 " + name + " 7\n", child::Input::Pipe, child::Output::Pipe,
         "--as=" + std::to_string(64 << 20), "velka: out of memory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on a stack of " + std::to_string(kib) + " KiB");
        EXPECT_TRUE(failed_with(run_limited({stack(kib), c.limit}, c.input, c.in, c.out), c.error));
    }
}

// Memory runs out at each step of a run in turn, the very first allocation
// included: under address-space limits rising from the least on which the
// game loads at all, it says so, or it plays, and nothing else.
TEST(Velka, SaysSoWhenMemoryRunsOutFromTheFirstAllocation)
{
    if (const std::string why = why_not_limited(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string session = "1 Ann 7\n";
    auto within = [&](long kib) {
        return run_limited({"--as=" + std::to_string(kib << 10)}, session);
    };
    // Below that, the program loader itself fails (127), before the game starts.
    const long loads = least(256, 256 << 10, [&](long kib) { return within(kib).status != 127; });
    int ran_out = 0;
    bool played = false;
    for (long kib = loads; !played && kib < loads + (64 << 10); kib += 16) {
        const auto result = within(kib);
        played = result.status == 0;
        ran_out += played ? 0 : 1;
        const std::string& seen = played ? result.out : result.err;
        EXPECT_EQ(seen,
                  played ? main_menu() + login("Ann") + main_menu("Ann") : "velka: out of memory\n")
            << kib << " KiB, status " << result.status;
    }
    EXPECT_TRUE(played) << "the game never played, from " << loads << " KiB on";
    EXPECT_GT(ran_out, 0) << "memory never ran out: from " << loads << " KiB on, the game played";
}

// Types token and " 3", checks that the game drops the token (if any) and
// shows the main menu again, and again for the 3, and answers 7. Returns the game's
// peak memory in KiB, read while it waits after the 3.
long peak_after(const std::string& token)
{
    const auto deadline = child::Clock::now() + 60s;
    auto process = child::start();
    child::type(process, token + " 3\n");
    std::string seen;
    const int menus = token.empty() ? 2 : 3;
    const bool waits = child::read_until(process, seen, times(menus, main_menu()), deadline);
    const long peak = child::peak_kib(process);
    const auto result = child::finish(process, "7\n", child::Then::Close, deadline);
    EXPECT_TRUE(waits) << "the menu " << menus << " times, the last for 3 (an answer "
                       << "that does nothing), did not come; came " << seen.size()
                       << " bytes ending '"
                       << seen.substr(seen.size() < 200 ? 0 : seen.size() - 200) << "'";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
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
    if (child::jco()) {
        GTEST_SKIP() << "jco's shim copies what it reads into JavaScript, freed when the collector "
                        "runs: the peak measured is the engine's";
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
    long at_once = 0;
    {
        SCOPED_TRACE("no token");
        at_once = peak_after("");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(peak_after(c.token), at_once + margin_kib);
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
        SCOPED_TRACE(std::string("input '") + input + "'");
        const auto result = child::run(input, child::Input::Pipe, child::Output::Pipe, 60s,
                                       {"valgrind", "-q", "--error-exitcode=99"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
