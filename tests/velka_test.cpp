// The real program, end to end: scripted sessions, flushes, reads, waits and failures.

#include "child.h"
#include "failed.h"
#include "screens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

using namespace screens;

const std::string long_name(8193, 'N');

struct SessionCase {
    std::string input;
    std::string output;
};

TEST(Velka, PlaysScriptedSessions)
{
    const SessionCase cases[] = {
        {"7\n", main_menu()},
        {"0 8 -1 3 4 5 6 7\n", times(8, main_menu())},
        {"007\n", main_menu()},
        {"+7\n", main_menu()},
        {"7abc\n", main_menu()},
        {"1\nAnn\n7\n", main_menu() + login("Ann") + main_menu("Ann")},
        {"1\nAnn 7\n", main_menu() + login("Ann") + main_menu("Ann")},
        {"1 Ann 1 Bob 7",
         main_menu() + login("Ann") + main_menu("Ann") + login("Bob") + main_menu("Bob")},
        {"2 7 7", main_menu() + game_menu() + main_menu()},
        {"1 Ann 2 4 5 6 7 7\n", main_menu() + login("Ann") + main_menu("Ann") +
                                    times(4, game_menu("Ann")) + main_menu("Ann")},
        {"1\r\nAnn\r\n7\r\n", main_menu() + login("Ann") + main_menu("Ann")},
        {"1 \xC3\x85sa\x80 7", main_menu() + login("\xC3\x85sa\x80") + main_menu("\xC3\x85sa\x80")},
        // A name one byte longer than the output buffer, which is empty after
        // the prompt: it cannot take the name in one piece.
        {"1 " + long_name + " 7", main_menu() + login(long_name) + main_menu(long_name)},
        // Not a whole number: that token is dropped and the menu shown again.
        {"abc 7", times(2, main_menu())},
        {"99999999999 7", times(2, main_menu())},
        {"0x7 7", times(3, main_menu())},
        {"+ 7", times(2, main_menu())},
        {"2 x 7 7", main_menu() + times(2, game_menu()) + main_menu()},
        // The input ends before 7: one line end, and the program ends.
        {"", main_menu() + ended},
        {"3", times(2, main_menu()) + ended},
        {"abc", times(2, main_menu()) + ended},
        {"1", main_menu() + login("") + ended},
        {"1 Ann", main_menu() + login("Ann") + main_menu("Ann") + ended},
        {"1 Ann 1", main_menu() + login("Ann") + main_menu("Ann") + login("") + ended},
        {"2", main_menu() + game_menu() + ended},
        // A bad token dropped in pieces, the last ending where the input does.
        {std::string(4096, 'a'), times(2, main_menu()) + ended},
        {std::string(8192, 'a'), times(2, main_menu()) + ended},
        {"2 " + std::string(4096, 'a'), main_menu() + times(2, game_menu()) + ended},
        {"2 4", main_menu() + times(2, game_menu()) + ended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input '" + c.input.substr(0, 20) + "'");
        const auto result = child::run(c.input);
        EXPECT_EQ(result.out, c.output);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(result.timed_out);
    }
}

// A name of many megabytes is read, echoed and shown whole, as any other.
TEST(Velka, TakesANameOfManyMegabytes)
{
    const std::string name(20 << 20, 'N');
    const auto result =
        child::run("1 " + name + " 7\n", child::Input::Pipe, child::Output::Pipe, 60s);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == main_menu() + login(name) + main_menu(name))
        << "output of " << result.out.size() << " bytes";
}

// Windows reads standard input in text mode, where a Ctrl-Z byte ends it;
// elsewhere it is a byte like any other, here the last of a name.
TEST(Velka, EndsTheInputAtCtrlZOnWindowsOnly)
{
    const auto result = child::run("1 Ann\x1A 7\n");
    const std::string output = child::windows()
                                   ? main_menu() + login("Ann") + main_menu("Ann") + ended
                                   : main_menu() + login("Ann\x1A") + main_menu("Ann\x1A");
    EXPECT_EQ(result.out, output);
    EXPECT_EQ(result.status, 0);
}

// Each answer is typed only once its prompt has arrived, as a player would:
// a prompt left in a buffer never arrives and the test runs out of time.
TEST(Velka, ShowsEachPromptBeforeWaitingForTheAnswer)
{
    const struct {
        std::string prompt;
        const char* answer;
    } steps[] = {
        {main_menu(), "1\n"},      {login(""), "Ann\n"},      {"Ann" + main_menu("Ann"), "2\n"},
        {game_menu("Ann"), "7\n"}, {main_menu("Ann"), "7\n"},
    };
    const auto deadline = child::Clock::now() + 20s;
    auto process = child::start();
    for (const auto& step : steps) {
        std::string seen;
        if (!child::read_until(process, seen, step.prompt, deadline)) {
            child::finish(process, "", child::Then::Close, child::Clock::now());  // ends it
            FAIL() << "waited for:\n" << step.prompt << "\nbut saw:\n" << seen;
        }
        EXPECT_EQ(seen, step.prompt);
        child::type(process, step.answer);
    }
    const auto result = child::finish(process, "", child::Then::Close, deadline);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.timed_out);
}

// Whether the calls of the game can be traced here: not those of a Windows
// program under wine (they are wine's), nor without strace.
bool can_trace()
{
    // LeakSanitizer, where it is built in, cannot run under strace's ptrace.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // jco's shim reads standard input on a thread of its own, in blocks of
    // its own: the calls would be the engine's, not the game's.
    return !child::windows() && !child::jco() && child::on_path("strace");
}

// A temporary file for strace's log, and the words that put strace in front
// of the game, tracing the calls named.
struct Trace {
    std::string log = testing::TempDir() + "velka-strace-XXXXXX";
    std::vector<std::string> wrapper;

    explicit Trace(const char* calls)
    {
        close(mkstemp(log.data()));
        wrapper = {"strace", "-o", log, "-e", std::string("trace=") + calls};
    }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace()
    {
        (void)std::remove(log.c_str());
    }

    // The calls traced, one a line, that begin with call.
    [[nodiscard]] std::vector<std::string> calls(const std::string& call) const
    {
        std::vector<std::string> found;
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);) {
            if (line.rfind(call, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }
};

// A flush is due at every line end and before every read, and no more (the
// flush rule in CONTRIBUTING.md). Input is read in blocks, not a byte at a time.
TEST(Velka, WritesOncePerFlushAndReadsInBlocks)
{
    if (!can_trace()) {
        GTEST_SKIP() << "no strace, or a Windows program or jco: system calls not the game's";
    }
    const Trace trace("read,write");
    const auto result = child::run("3 1 Ann 2 4 7 7\n", child::Input::Pipe, child::Output::Pipe,
                                   20s, trace.wrapper);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(trace.calls("write(1,").size(), 6U * 11 + 1);
    const auto reads = trace.calls("read(0,");
    ASSERT_FALSE(reads.empty());
    for (const std::string& read : reads) {
        EXPECT_GE(std::stoul(read.substr(read.rfind(", ") + 2)), 4096U) << read;
    }
}

// Once a read has found the end of input, the game asks no more: at a
// terminal one Ctrl-D at the start of a line ends it. Whatever the last token was, and wherever
// it stood against the blocks in which input is read and dropped.
TEST(Velka, ReadsTheEndOfInputOnce)
{
    if (!can_trace()) {
        GTEST_SKIP() << "no strace, or a Windows program or jco: system calls not the game's";
    }
    const std::string inputs[] = {
        std::string(4095, 'x'),
        std::string(4096, 'x'),
        std::string(8192, 'x'),
        "2 " + std::string(4096, 'x'),
        "-",
        "+",
        "3",
        "abc",
        "99999999999",
        "1 Ann",
        "2 4",
        "",
    };
    for (const std::string& input : inputs) {
        const Trace trace("read");
        const auto result =
            child::run(input, child::Input::Pipe, child::Output::Pipe, 20s, trace.wrapper);
        SCOPED_TRACE("input '" + input.substr(0, 20) + (input.size() > 20 ? "...'" : "'"));
        EXPECT_EQ(result.status, 0) << result.err;
        std::size_t ends = 0;
        for (const std::string& read : trace.calls("read(0,")) {
            if (read.size() >= 4 && read.compare(read.size() - 4, 4, " = 0") == 0) {
                ++ends;
            }
        }
        EXPECT_EQ(ends, 1U) << "reads that found the end";
    }
}

// How standard input is left, and the call the game must wait in there.
struct WaitCase {
    const char* name;
    child::Input input;
    child::Call call;
};

class WaitsForAnAnswer : public testing::TestWithParam<WaitCase> {};

// With no answer in standard input yet and the writer's end held open, the
// game sleeps until the answer comes, without spinning (a read that would
// block is made once, then it waits in poll), and takes the answer as soon
// as it comes, not only when the writer leaves.
TEST_P(WaitsForAnAnswer, WithoutSpinning)
{
    if (child::windows() || child::jco()) {
        GTEST_SKIP() << "wine, and jco's shim, wait in calls and threads of their own";
    }
    const bool traced = can_trace();
    const Trace trace("read");
    const auto deadline = child::Clock::now() + 20s;
    auto process = child::start(GetParam().input, child::Output::Pipe,
                                traced ? trace.wrapper : std::vector<std::string>{});
    std::string seen;
    ASSERT_TRUE(child::read_until(process, seen, main_menu(), deadline));
    // A game that spins never sleeps; under strace, the game is strace's child.
    EXPECT_TRUE(child::wait_asleep(traced ? child::only_child(process.pid, deadline) : process.pid,
                                   GetParam().call, deadline))
        << "the game did not sleep in the call it waits in";
    child::type(process, "7\n");
    const auto result = child::finish(process, "", child::Then::Hold, deadline);
    EXPECT_FALSE(result.timed_out) << "the answer came, and the game went on waiting";
    EXPECT_EQ(result.status, 0);
    if (!traced) {
        GTEST_SKIP() << "the game slept, but its reads were not counted: no strace, or a Windows "
                        "program or jco";
    }
    EXPECT_LE(trace.calls("read(0,").size(), 3U) << "reads of standard input";
}

INSTANTIATE_TEST_SUITE_P(
    Velka, WaitsForAnAnswer,
    testing::Values(WaitCase{"Blocking", child::Input::Pipe, child::Call::Read},
                    WaitCase{"NonBlocking", child::Input::NonBlocking, child::Call::Poll}),
    [](const auto& test) { return std::string(test.param.name); });

struct FailureCase {
    const char* what;
    child::Input in;
    child::Output out;
    child::Then then;
    std::string output;
    std::string error;
    // Under wine, and under Node: nullptr where it cannot be made there, "" if the same.
    const char* windows_error;
    const char* node_error;
};

// The message a failure case expects where the game runs, nullptr where
// the case cannot be made there.
const char* error_here(const FailureCase& c)
{
    const char* own = child::windows() ? c.windows_error : child::node() ? c.node_error : "";
    return own == nullptr || *own != '\0' ? own : c.error.c_str();
}

// Runs the game as c says, answering 3 (which only shows the menu again), and
// checks it stops as c expects.
void check_failure(const FailureCase& c)
{
    const auto deadline = child::Clock::now() + 30s;
    auto process = child::start(c.in, c.out);
    const auto result = child::finish(process, "3\n", c.then, deadline);
    EXPECT_EQ(result.out, c.output);
    EXPECT_TRUE(failed_with(result, error_here(c)));
}

TEST(Velka, StopsWithStatusOneWhenInputOrOutputFails)
{
    if (child::jco()) {
        GTEST_SKIP() << child::jco_throws;
    }
    using child::Input;
    using child::Output;
    using child::Then;
    const FailureCase cases[] = {
        // After a read error nothing more is written, not even the line end
        // that ends a run whose input has ended.
        // Node's WASI gives a directory no right to be read.
        {"stdin a directory", Input::Directory, Output::Pipe, Then::Close, main_menu(),
         "velka: read error: Is a directory\n", nullptr,
         "velka: read error: Bad file descriptor\n"},
        // wine hands the program a standard input that cannot be read; Node
        // opens /dev/null in place of a closed descriptor.
        {"stdin closed", Input::Closed, Output::Pipe, Then::Close, main_menu(),
         "velka: read error: Bad file descriptor\n", "velka: read error: Invalid argument\n",
         nullptr},
        {"stdout /dev/full", Input::Pipe, Output::Full, Then::Close, "",
         "velka: write error: No space left on device\n", "", ""},
        {"stdout closed", Input::Pipe, Output::Closed, Then::Close, "",
         "velka: write error: Bad file descriptor\n", "", nullptr},
        {"stdout a pipe with no reader", Input::Pipe, Output::Broken, Then::Close, "",
         "velka: write error: Broken pipe\n", "", ""},
        {"endless input, stdout /dev/full", Input::Pipe, Output::Full, Then::Repeat, "",
         "velka: write error: No space left on device\n", "", ""},
        {"endless input, stdout a pipe with no reader", Input::Pipe, Output::Broken, Then::Repeat,
         "", "velka: write error: Broken pipe\n", "", ""},
    };
    for (const auto& c : cases) {
        if (error_here(c) != nullptr) {
            SCOPED_TRACE(c.what);
            check_failure(c);
        }
    }
}

// Games that share one standard error, as a shell's 2>log or a pipe to a
// logger makes them, each say their last word as one whole line: a line
// written in pieces is split by the others' lines.
TEST(Velka, SaysItsLastWordWholeBesideOtherGames)
{
    if (child::windows()) {
        GTEST_SKIP() << "a directory is no standard input a Windows program is given";
    }
    if (child::jco()) {
        GTEST_SKIP() << child::jco_throws;
    }
    const int games = child::emulated() ? 40 : 200;
    const std::string line = child::node() ? "velka: read error: Bad file descriptor\n"
                                           : "velka: read error: Is a directory\n";
    // The shell starts the games at once, each on the shell's own standard error.
    const std::vector<std::string> shell = {
        "sh", "-c",
        "i=0; while [ $i -lt " + std::to_string(games) +
            " ]; do \"$@\" </ >/dev/null & i=$((i+1)); done; wait",
        "sh"};
    const auto result = child::run("", child::Input::Pipe, child::Output::Pipe, 120s, shell);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.err == times(games, line))
        << "standard error, first 400 bytes of " << result.err.size() << ":\n"
        << result.err.substr(0, 400);
}

// The reader of standard output goes away once the first screen has come,
// and the player answers. The next write fails, and the program must stop
// there: not wait for input it can never prompt for, with standard input
// held open where an answer is due.
void check_reader_leaves(const char* answer, child::Then then)
{
    const auto deadline = child::Clock::now() + 30s;
    auto process = child::start(child::Input::Pipe, child::Output::Leaves);
    std::string seen;
    ASSERT_TRUE(child::read_until(process, seen, main_menu(), deadline));
    child::leave(process);
    const auto result = child::finish(process, answer, then, deadline);
    EXPECT_TRUE(failed_with(result, "velka: write error: Broken pipe\n"));
}

TEST(Velka, StopsWithStatusOneWhenOutputFailsPartway)
{
    if (child::jco()) {
        GTEST_SKIP() << child::jco_throws;
    }
    using child::Then;
    const struct {
        const char* what;
        const char* answer;
        Then then;
    } cases[] = {
        {"the game menu opens", "2\n", Then::Hold},
        {"the log-in prompt comes", "1\n", Then::Hold},
        {"the main menu comes again", "3\n", Then::Hold},
        {"a name typed ahead", "1 Ann\n", Then::Hold},
        {"the input ends", "", Then::Close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        check_reader_leaves(c.answer, c.then);
    }
}

}  // namespace
