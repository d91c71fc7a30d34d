// The game as a child process of the tests, on pipes, sockets or terminals.

#include "child.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace child {
namespace {

// Throws the error in errno, naming what failed.
[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Throws if result, an error number as posix_spawn's calls return it, is not 0.
void check(int result, const char* what)
{
    if (result != 0) {
        errno = result;
        fail(what);
    }
}

// Returns a pipe's read and write ends, closed in the child unless handed to it.
std::array<int, 2> make_pipe()
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return ends;
}

// Closes fd if it is open and marks it closed.
void close_fd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Returns the milliseconds left until deadline, 0 once it has passed.
int milliseconds_until(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads what is waiting on fd into text; closes fd at end of file.
void drain(int& fd, std::string& text)
{
    std::array<char, 65536> buffer{};
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
        close_fd(fd);
    }
}

// Reaps pid. Returns its exit status, or minus the signal that ended it.
int wait_for(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Writes what poll found room for; at the end of the input, starts over or
// closes the child's standard input as then says.
void feed(Process& process, std::string_view& left, std::string_view input, Then then)
{
    const ssize_t n = write(process.in, left.data(), left.size());
    if (n < 0) {
        if (errno != EAGAIN) {
            close_fd(process.in);  // the child has gone
        }
        return;
    }
    left.remove_prefix(static_cast<std::size_t>(n));
    if (left.empty() && then == Then::Repeat) {
        left = input;
    } else if (left.empty() && then == Then::Close) {
        close_fd(process.in);
    }
}

// Opens a pseudo-terminal set up as input says, its terminal end the
// child's standard input and output. Returns the test's end, non-blocking.
int open_terminal(Input input, posix_spawn_file_actions_t& actions, std::vector<int>& theirs)
{
    const int ours = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ours < 0 || grantpt(ours) != 0 || unlockpt(ours) != 0) {
        fail("posix_openpt");
    }
    const int theirs_end = open(ptsname(ours), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (theirs_end < 0 || tcgetattr(theirs_end, &raw) != 0) {
        fail("open the terminal");
    }
    if (input == Input::LineTerminal) {
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);   // what the game writes, alone,
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // byte for byte
    } else {
        cfmakeraw(&raw);  // no line editing: each key reaches the game as it is typed
    }
    tcsetattr(theirs_end, TCSANOW, &raw);
    if (input == Input::NonBlockingTerminal) {
        fcntl(theirs_end, F_SETFL, O_NONBLOCK);
    }
    check(posix_spawn_file_actions_adddup2(&actions, theirs_end, STDIN_FILENO), "dup2 action");
    check(posix_spawn_file_actions_adddup2(&actions, theirs_end, STDOUT_FILENO), "dup2 action");
    theirs.push_back(theirs_end);
    fcntl(ours, F_SETFL, O_NONBLOCK);
    return ours;
}

}  // namespace

bool windows()
{
    return std::getenv("VELKA_WINE") != nullptr;
}

bool on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        dir.append("/").append(name);
        if (access(dir.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

long peak_kib(const Process& process)
{
    std::ifstream status("/proc/" + std::to_string(process.pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The emulator's command, its words separated by spaces; empty when the game
// runs natively.
std::string emulator()
{
#ifdef VELKA_JCO_RUNNER
    if (jco()) {
        return "node " VELKA_JCO_RUNNER;
    }
#endif
#ifdef VELKA_EMULATOR
    return VELKA_EMULATOR;
#else
    return "";
#endif
}

bool node()
{
    return emulator().rfind("node ", 0) == 0;
}

bool jco()
{
#ifdef VELKA_JCO_RUNNER
    return std::getenv("VELKA_JCO") != nullptr;
#else
    return false;
#endif
}

bool emulated()
{
    return windows() || !emulator().empty();
}

namespace {

// The descriptors a child is to be given, and its ends of them, which the
// test closes once the child has its own.
struct Plan {
    posix_spawn_file_actions_t actions{};
    std::vector<int> theirs;
    Plan()
    {
        check(posix_spawn_file_actions_init(&actions), "spawn actions");
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    ~Plan()
    {
        for (int fd : theirs) {
            close(fd);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    // Gives the child fd as its descriptor target.
    void give(int fd, int target)
    {
        check(posix_spawn_file_actions_adddup2(&actions, fd, target), "dup2 action");
        theirs.push_back(fd);
    }
    // Gives the child one end of a new pipe as target, blocking unless told.
    // Returns the test's end, non-blocking.
    int pipe_to(int target, bool child_reads, bool child_waits = true)
    {
        const auto ends = make_pipe();
        const int yours = child_reads ? ends[0] : ends[1];
        if (!child_waits) {
            fcntl(yours, F_SETFL, O_NONBLOCK);
        }
        give(yours, target);
        const int ours = child_reads ? ends[1] : ends[0];
        fcntl(ours, F_SETFL, O_NONBLOCK);
        return ours;
    }
};

// Plans the child's standard input as input says, keeping the test's ends
// in process (a socket or terminal is its standard output too).
void plan_input(Plan& plan, Input input, Process& process)
{
    switch (input) {
    case Input::Pipe:
    case Input::NonBlocking:
        process.in = plan.pipe_to(STDIN_FILENO, true, input == Input::Pipe);
        break;
    case Input::Socket: {
        std::array<int, 2> ends{};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
            fail("socketpair");
        }
        plan.give(ends[1], STDIN_FILENO);
        check(posix_spawn_file_actions_adddup2(&plan.actions, ends[1], STDOUT_FILENO),
              "dup2 action");
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        process.in = ends[0];
        process.out = fcntl(ends[0], F_DUPFD_CLOEXEC, 0);
        break;
    }
    case Input::Terminal:
    case Input::NonBlockingTerminal:
    case Input::LineTerminal:
        process.in = open_terminal(input, plan.actions, plan.theirs);
        process.out = fcntl(process.in, F_DUPFD_CLOEXEC, 0);
        break;
    case Input::Directory:
        check(posix_spawn_file_actions_addopen(&plan.actions, STDIN_FILENO, "/", O_RDONLY, 0),
              "open");
        break;
    case Input::Closed:
        check(posix_spawn_file_actions_addclose(&plan.actions, STDIN_FILENO), "close");
        break;
    }
}

// Plans the child's standard output as output says, and its standard error
// as a pipe, keeping the test's ends in process.
void plan_output(Plan& plan, Output output, Process& process)
{
    switch (output) {
    case Output::Pipe:
    case Output::Leaves:
    case Output::NonBlocking:
        process.out = plan.pipe_to(STDOUT_FILENO, false, output != Output::NonBlocking);
        break;
    case Output::Socket:  // given with the input
    case Output::Terminal:
        break;
    case Output::Full:
        check(posix_spawn_file_actions_addopen(&plan.actions, STDOUT_FILENO, "/dev/full", O_WRONLY,
                                               0),
              "open");
        break;
    case Output::Closed:
        check(posix_spawn_file_actions_addclose(&plan.actions, STDOUT_FILENO), "close");
        break;
    case Output::Broken: {
        auto ends = make_pipe();
        close_fd(ends[0]);
        plan.give(ends[1], STDOUT_FILENO);
        break;
    }
    }
    process.err = plan.pipe_to(STDERR_FILENO, false);
}

// The words that start the game: the wrapper's, the emulator's or wine's,
// then the game.
std::vector<std::string> command(const std::vector<std::string>& wrapper)
{
    std::vector<std::string> words = wrapper;
    std::istringstream emulator_words(emulator());
    for (std::string word; emulator_words >> word;) {
        words.push_back(word);
    }
    if (windows()) {
        words.emplace_back("wine");
        words.emplace_back(std::getenv("VELKA_WINE"));
    } else if (jco()) {
        words.emplace_back(std::getenv("VELKA_JCO"));
    } else {
        words.emplace_back(VELKA_PATH);
    }
    return words;
}

// Starts words as planned, in a process group of its own, with SIGPIPE
// ignored only where output asks for it. Returns its process id.
pid_t spawn(Plan& plan, Output output, std::vector<std::string> words)
{
    posix_spawnattr_t attributes{};
    check(posix_spawnattr_init(&attributes), "spawn attributes");
    sigset_t defaults;
    sigemptyset(&defaults);
    if (output != Output::Broken && output != Output::Leaves) {
        sigaddset(&defaults, SIGPIPE);
    }
    check(posix_spawnattr_setsigdefault(&attributes, &defaults), "signal defaults");
    check(posix_spawnattr_setpgroup(&attributes, 0), "process group");
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF),
          "spawn flags");
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, argv[0], &plan.actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    check(spawned, "posix_spawnp");
    return pid;
}

// How many times wine is started for one run of the game, at most.
constexpr int wine_attempts = 3;

// Whether one of fds, the test's ends of the child's outputs, holds a byte.
bool holds_output(std::initializer_list<int> fds)
{
    return std::any_of(fds.begin(), fds.end(), [](int fd) {
        int held = 0;
        return fd >= 0 && ioctl(fd, FIONREAD, &held) == 0 && held > 0;
    });
}

// Whether wine, started as process, failed before the game it starts said
// anything: it ended with neither output nor error written. The game never
// does that: it writes its first screen before it reads, and says why
// whenever it fails. Waits for the first byte or the end, reading nothing;
// reaps the process only if wine failed. Returns its exit status then
// (minus the signal's number if one ended it).
std::optional<int> wine_failed(const Process& process)
{
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    while (Clock::now() < deadline) {
        std::array<pollfd, 2> wanted{{{process.out, POLLIN, 0}, {process.err, POLLIN, 0}}};
        (void)poll(wanted.data(), wanted.size(), 10);
        if (holds_output({process.out, process.err})) {
            return std::nullopt;
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(process.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                0 &&
            info.si_pid == process.pid) {
            // Ended: what it wrote is in the pipes by now.
            if (holds_output({process.out, process.err})) {
                return std::nullopt;
            }
            kill(-process.pid, SIGKILL);  // whatever it left behind
            return wait_for(process.pid);
        }
    }
    return std::nullopt;  // the test's own deadline says so
}

}  // namespace

Process start(Input input, Output output, const std::vector<std::string>& wrapper)
{
    // The test writes to a child that may have gone; that must not kill it.
    (void)std::signal(SIGPIPE, SIG_IGN);
    for (int attempt = 1;; ++attempt) {
        Process process;
        {
            Plan plan;
            plan_input(plan, input, process);
            plan_output(plan, output, process);
            process.pid = spawn(plan, output, command(wrapper));
        }
        // wine can fail to start on a busy machine; the game itself is never
        // started again. Each restart is said, for tools/wine-tests to count.
        const std::optional<int> failed =
            windows() && attempt < wine_attempts ? wine_failed(process) : std::nullopt;
        if (!failed) {
            return process;
        }
        (void)std::fprintf(
            stderr,
            "child: wine-restart: wine ended with status %d before velka.exe said a word; "
            "started again (%d of %d)\n",
            *failed, attempt, wine_attempts - 1);
        close_fd(process.in);
        close_fd(process.out);
        close_fd(process.err);
    }
}

namespace {

// The file name of thread tid's in /proc. By way of task/, so that an
// emulator that makes up its own process's files, as qemu does with stat,
// lets the kernel's through.
std::string task_file(pid_t tid, const char* name)
{
    const std::string id = std::to_string(tid);
    return "/proc/" + id + "/task/" + id + "/" + name;
}

// The state letter of thread tid in /proc ('R' running, 'S' asleep, 'T'
// stopped, ...); '?' if it cannot be read.
char state_of(pid_t tid)
{
    std::ifstream file(task_file(tid, "stat"));
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const auto name_end = stat.rfind(')');  // the name in brackets may hold anything
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

// The system call thread tid sleeps in, as the kernel counts them, then
// its arguments; empty while it runs or cannot be seen.
std::vector<unsigned long long> sleeping_call(pid_t tid)
{
    if (state_of(tid) != 'S') {
        return {};
    }
    std::ifstream file(task_file(tid, "syscall"));
    std::vector<unsigned long long> call;
    std::string word;
    while (file >> word) {  // "running" once it has woken
        char* end = nullptr;
        call.push_back(std::strtoull(word.c_str(), &end, 0));
        if (*end != '\0') {
            return {};
        }
    }
    return call;
}

// Calls until(), every millisecond, until it holds. Returns false if it
// still does not at the deadline.
bool poll_until(const std::function<bool()>& until, Clock::time_point deadline)
{
    while (!until()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Makes the calling process, a fork, sleep in a call for ever: on the
// pipe ends, or on epoll, which watches the read end.
using Sleeper = void (*)(const std::array<int, 2>& ends, int epoll);

// Whether a call with these arguments (the first at 0) is a sleeper's.
using Arguments = bool (*)(const std::vector<unsigned long long>& arguments,
                           const std::array<int, 2>& ends, int epoll);

struct Sleeping {
    Call call;
    Sleeper sleep;
    Arguments arguments;
};

// Each way a game may sleep, under the call it counts as, and the
// arguments that tell its call from another the child may sleep in for a
// moment (under an emulator, a futex of its own): Node's WASI waits for a
// descriptor in its event loop, on epoll, as libuv does.
const std::array<Sleeping, 4> sleepers{{
    {Call::Read,
     [](const std::array<int, 2>& ends, int /*epoll*/) {
         std::array<char, 4096> block{};
         (void)read(ends[0], block.data(), block.size());
     },
     [](const std::vector<unsigned long long>& arguments, const std::array<int, 2>& ends,
        int /*epoll*/) {
         return arguments.at(0) == static_cast<unsigned long long>(ends[0]);
     }},
    {Call::Write,
     [](const std::array<int, 2>& ends, int /*epoll*/) {
         const std::array<char, 4096> block{};
         while (write(ends[1], block.data(), block.size()) > 0) {
         }
     },
     [](const std::vector<unsigned long long>& arguments, const std::array<int, 2>& ends,
        int /*epoll*/) {
         return arguments.at(0) == static_cast<unsigned long long>(ends[1]);
     }},
    {Call::Poll,
     [](const std::array<int, 2>& ends, int /*epoll*/) {
         pollfd wanted{ends[0], POLLIN, 0};
         (void)poll(&wanted, 1, -1);
     },
     // One descriptor watched, by poll or ppoll.
     [](const std::vector<unsigned long long>& arguments, const std::array<int, 2>& /*ends*/,
        int /*epoll*/) {
         return arguments.at(1) == 1;
     }},
    {Call::Poll,
     [](const std::array<int, 2>& /*ends*/, int epoll) {
         epoll_event event{};
         (void)epoll_pwait(epoll, &event, 1, -1, nullptr);
     },
     [](const std::vector<unsigned long long>& arguments, const std::array<int, 2>& /*ends*/,
        int epoll) {
         return arguments.at(0) == static_cast<unsigned long long>(epoll);
     }},
}};

// The kernel's numbers for call, learnt once from a child made to sleep in
// each way: the tests may be built for another machine and run by an
// emulator, whose own numbers are not the kernel's. -1 for one that could
// not be learnt.
std::vector<long> kernel_numbers(Call call)
{
    static const std::array<long, sleepers.size()> learnt = [] {
        std::array<long, sleepers.size()> found{};
        for (std::size_t i = 0; i < sleepers.size(); ++i) {
            auto ends = make_pipe();
            const int epoll = epoll_create1(EPOLL_CLOEXEC);
            epoll_event event{};
            event.events = EPOLLIN;
            epoll_ctl(epoll, EPOLL_CTL_ADD, ends[0], &event);
            const pid_t pid = fork();
            if (pid == 0) {
                sleepers.at(i).sleep(ends, epoll);
                _exit(0);
            }
            found.at(i) = -1;
            poll_until(
                [&] {
                    const std::vector<unsigned long long> seen = sleeping_call(pid);
                    if (seen.size() < 3 ||
                        !sleepers.at(i).arguments({seen.begin() + 1, seen.end()}, ends, epoll)) {
                        return false;
                    }
                    found.at(i) = static_cast<long>(seen[0]);
                    return true;
                },
                Clock::now() + std::chrono::seconds(30));
            kill(pid, SIGKILL);
            (void)wait_for(pid);
            close(epoll);
            close_fd(ends[0]);
            close_fd(ends[1]);
        }
        return found;
    }();
    std::vector<long> numbers;
    for (std::size_t i = 0; i < sleepers.size(); ++i) {
        if (sleepers.at(i).call == call) {
            numbers.push_back(learnt.at(i));
        }
    }
    return numbers;
}

}  // namespace

bool wait_asleep(pid_t tid, Call call, Clock::time_point deadline)
{
    const std::vector<long> numbers = kernel_numbers(call);
    return poll_until(
        [&] {
            const std::vector<unsigned long long> sleeping = sleeping_call(tid);
            return !sleeping.empty() && std::find(numbers.begin(), numbers.end(),
                                                  static_cast<long>(sleeping[0])) != numbers.end();
        },
        deadline);
}

bool wait_output_full(const Process& process, Call call, Clock::time_point deadline)
{
    const int size = fcntl(process.out, F_GETPIPE_SZ);
    // Small writes share the pipe's pages: a full pipe may have a little room
    // left on each, never a page.
    auto full = [&] {
        int held = 0;
        return ioctl(process.out, FIONREAD, &held) == 0 && held > size - 4096;
    };
    // jco's shim writes on a thread of its own, whose calls are not the game's.
    return size > 0 && poll_until(full, deadline) &&
           (jco() || wait_asleep(process.pid, call, deadline));
}

pid_t only_child(pid_t pid, Clock::time_point deadline)
{
    pid_t found = -1;
    poll_until(
        [&] {
            std::ifstream children(task_file(pid, "children"));
            return static_cast<bool>(children >> found);
        },
        deadline);
    return found > 0 ? found : -1;
}

bool wait_stopped(pid_t pid, Clock::time_point deadline)
{
    return poll_until([&] { return state_of(pid) == 'T'; }, deadline);
}

namespace {

// Waits for more of standard output and adds it to seen. Returns false if
// the output has ended or the deadline passes first.
bool read_more(Process& process, std::string& seen, Clock::time_point deadline)
{
    pollfd wanted{process.out, POLLIN, 0};
    if (process.out < 0 || poll(&wanted, 1, milliseconds_until(deadline)) <= 0) {
        return false;
    }
    drain(process.out, seen);
    return true;
}

}  // namespace

bool read_until(Process& process, std::string& seen, std::string_view text,
                Clock::time_point deadline)
{
    while (seen.size() < text.size() && text.compare(0, seen.size(), seen) == 0) {
        if (!read_more(process, seen, deadline)) {
            return false;
        }
    }
    return seen == text;
}

bool read_to_prompt(Process& process, std::string& seen, Clock::time_point deadline)
{
    auto ends_with = [&](std::string_view end) {
        return seen.size() >= end.size() &&
               seen.compare(seen.size() - end.size(), end.size(), end) == 0;
    };
    while (!ends_with("Select: ") && !ends_with("Name: ")) {
        if (!read_more(process, seen, deadline)) {
            return false;
        }
    }
    return true;
}

void type(Process& process, std::string_view text)
{
    while (!text.empty()) {
        pollfd wanted{process.in, POLLOUT, 0};
        poll(&wanted, 1, 1000);
        const ssize_t n = write(process.in, text.data(), text.size());
        if (n < 0 && errno != EAGAIN) {
            return;
        }
        text.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
}

Result finish(Process& process, std::string_view input, Then then, Clock::time_point deadline)
{
    Result result;
    std::string_view left = input;
    if (then == Then::Close && left.empty()) {
        close_fd(process.in);
    }
    while ((process.in >= 0 && !left.empty()) || process.out >= 0 || process.err >= 0) {
        // Held input with nothing left to feed is not polled (a negative fd).
        const int feeding = left.empty() ? -1 : process.in;
        std::array<pollfd, 3> wanted{
            {{feeding, POLLOUT, 0}, {process.out, POLLIN, 0}, {process.err, POLLIN, 0}}};
        if (poll(wanted.data(), wanted.size(), milliseconds_until(deadline)) <= 0 &&
            Clock::now() >= deadline) {
            result.timed_out = true;
            kill(-process.pid, SIGKILL);  // the child and all it started
            break;
        }
        if (wanted[0].revents != 0) {
            feed(process, left, input, then);
        }
        if (wanted[1].revents != 0) {
            drain(process.out, result.out);
        }
        if (wanted[2].revents != 0) {
            drain(process.err, result.err);
        }
    }
    close_fd(process.in);
    close_fd(process.out);
    close_fd(process.err);
    result.status = wait_for(process.pid);
    return result;
}

Result run(std::string_view input, Input in, Output out, std::chrono::milliseconds limit,
           const std::vector<std::string>& wrapper)
{
    const auto deadline = Clock::now() + limit;
    Process process = start(in, out, wrapper);
    return finish(process, input, Then::Close, deadline);
}

void leave(Process& process)
{
    close_fd(process.out);
}

void hang_up(Process& process)
{
    close_fd(process.in);
    close_fd(process.out);
}

}  // namespace child
