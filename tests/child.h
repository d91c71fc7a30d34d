// The game as a child process of the tests.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Runs the built game as a child process in a process group of its own, so
// that a test can bound it in time and kill everything it started.
namespace child {

using Clock = std::chrono::steady_clock;

// Where the child's standard input comes from.
enum class Input {
    Pipe,                 // a pipe the test writes to
    NonBlocking,          // the same, left non-blocking on the child's side
    Socket,               // one socket for standard input and output, the test at its other end
    Terminal,             // a pseudo-terminal in raw mode for standard input and output
    NonBlockingTerminal,  // the same, left non-blocking on the child's side
    LineTerminal,         // a pseudo-terminal that edits lines, without echo: Ctrl-D ends the input
    Directory,            // a directory, which cannot be read
    Closed,               // no descriptor at all
};

// Where the child's standard output goes.
enum class Output {
    Pipe,         // a pipe the test reads
    NonBlocking,  // the same, left non-blocking on the child's side
    Socket,       // the socket of Input::Socket
    Terminal,     // the terminal of Input::Terminal
    Full,         // /dev/full, where every write fails
    Closed,       // no descriptor at all
    Broken,       // a pipe with no reader, and SIGPIPE ignored
    Leaves,       // a pipe the test reads and may close, and SIGPIPE ignored
};

// What becomes of the child's standard input once the test's input is fed.
enum class Then {
    Close,   // it is closed: the input ends
    Repeat,  // the input is fed again, without end
    Hold,    // it is held open: the child may wait for more
};

struct Process {
    pid_t pid = -1;
    int in = -1;  // the test's ends of the pipes, -1 where there is none
    int out = -1;
    int err = -1;
};

struct Result {
    int status = -1;  // exit status; minus the signal number if one ended it
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Whether the game under test is a Windows program, run under wine: the
// environment variable VELKA_WINE names it.
bool windows();

// Whether the game under test is the WebAssembly module, run by Node's WASI,
// or by jco (on Node too).
bool node();

// Whether the game under test is the WebAssembly module run by jco: the
// environment variable VELKA_JCO names the JavaScript jco made of it.
bool jco();

// Why a failed read or write cannot be tested under jco: its Node shim
// throws the error where it would hand it to the module, and Node ends on
// the exception, with its own words and status.
inline constexpr const char* jco_throws =
    "jco's shim throws a failed read or write at Node, never hands it to the game";

// Starts the game with the given standard streams, behind the words of
// wrapper if any (strace and its options, say); standard error is a pipe.
Process start(Input input = Input::Pipe, Output output = Output::Pipe,
              const std::vector<std::string>& wrapper = {});

// Reads standard output into seen until seen is text. Returns false as soon
// as seen can no longer become text (what came differs), or if the output
// ends or the deadline passes first.
bool read_until(Process& process, std::string& seen, std::string_view text,
                Clock::time_point deadline);

// Reads standard output into seen until seen ends with a prompt of the
// game's ("Select: " or "Name: "), after which it waits for an answer.
// Returns false if the output ends or the deadline passes first.
bool read_to_prompt(Process& process, std::string& seen, Clock::time_point deadline);

// Writes text to the child's standard input.
void type(Process& process, std::string_view text);

// Feeds input, then closes, repeats or holds standard input as then says,
// collects both outputs and waits for the exit. At the deadline the child's
// whole process group is killed. Returns what was collected from here on.
Result finish(Process& process, std::string_view input, Then then, Clock::time_point deadline);

// Closes the test's end of the child's standard output: its reader has gone.
void leave(Process& process);

// Hangs up the child's terminal, as when the window is closed.
void hang_up(Process& process);

// The system calls in which a game waits.
enum class Call {
    Read,   // for input
    Write,  // for its output to be taken
    Poll,   // for a descriptor left non-blocking to be ready
};

// Waits until thread tid (a process's id names its first thread) sleeps in
// call. Returns false if it does not by the deadline.
bool wait_asleep(pid_t tid, Call call, Clock::time_point deadline);

// Waits until the pipe of the child's standard output is full, so that the
// child's next write must wait, and the child sleeps in call (under jco,
// whose shim writes on a thread of its own, the full pipe alone). Returns
// false if that does not come by the deadline.
bool wait_output_full(const Process& process, Call call, Clock::time_point deadline);

// Waits until process pid has a child, as a wrapper such as strace starts
// the game. Returns the child's id; -1 if none came by the deadline.
pid_t only_child(pid_t pid, Clock::time_point deadline);

// Waits until process has been stopped by a signal. Returns false if it is
// not by the deadline.
bool wait_stopped(pid_t pid, Clock::time_point deadline);

// Whether a program of that name is on the PATH.
bool on_path(const std::string& name);

// The most memory the running child has held at once, in KiB; -1 if
// unknown. Read from its own process, so nothing of the test's is counted.
long peak_kib(const Process& process);

// Whether the tests run the game under an emulator (VELKA_EMULATOR, set when
// it is built for another machine or as the module; jco, where VELKA_JCO is
// set) or wine, where its process is not its own:
// memory limits and checkers do not apply, and each run takes longer.
bool emulated();

// Runs the game on input to the end, within limit.
Result run(std::string_view input, Input in = Input::Pipe, Output out = Output::Pipe,
           std::chrono::milliseconds limit = std::chrono::seconds(20),
           const std::vector<std::string>& wrapper = {});

}  // namespace child
