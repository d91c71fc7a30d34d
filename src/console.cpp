// The console layer: VELKA's stream buffers on the standard descriptors.

#include "console.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#ifndef __wasi__
#include <termios.h>
#endif
#endif

namespace console {
namespace {

// Writes up to size bytes of data to fd. Returns how many, or -1 with errno set.
long write_some(int fd, const char* data, std::size_t size);

// Reads up to size bytes from fd into data. Returns how many, 0 at end of
// input, or -1 with errno set.
long read_some(int fd, char* data, std::size_t size);

// Puts fd in binary mode where the system has a text mode for it.
void set_binary(int fd);

// Waits until fd, which would block, is ready to be written (or read, if
// not writing). Returns false if there is no waiting for it.
bool wait_ready(int fd, bool writing);

// Whether fd is a terminal that has hung up. Linux answers a read that
// begins after the hang-up (on a descriptor left non-blocking, or in a game
// stopped when the line dropped) with 0, as at the end of input; only the
// terminal's attributes, which can no longer be read, tell the two apart.
bool hung_up(int fd);

// Whether a call that failed for the reason error should be made again:
// it was interrupted by a signal, or the descriptor would block and is now
// ready.
bool try_again(int error, int fd, bool writing)
{
    return error == EINTR || ((error == EAGAIN || error == EWOULDBLOCK) && wait_ready(fd, writing));
}

#ifdef _WIN32
long write_some(int fd, const char* data, std::size_t size)
{
    const int done = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    // The C library calls a pipe whose reader has gone an invalid argument.
    const DWORD why = done < 0 ? GetLastError() : 0;
    if (why == ERROR_BROKEN_PIPE || why == ERROR_NO_DATA || why == ERROR_PIPE_NOT_CONNECTED) {
        errno = EPIPE;
    }
    return done;
}

long read_some(int fd, char* data, std::size_t size)
{
    return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

// Output only: a line end is one line feed on every system. Input keeps the
// text mode of Windows' console programs (the README, "On Windows").
void set_binary(int fd)
{
    (void)_setmode(fd, _O_BINARY);
}

// The C library's descriptors on Windows never report that they would block.
bool wait_ready(int /*fd*/, bool /*writing*/)
{
    return false;
}

// A Windows console does not hang up under a program: its end is the end.
bool hung_up(int /*fd*/)
{
    return false;
}
#else
long write_some(int fd, const char* data, std::size_t size)
{
    return static_cast<long>(write(fd, data, std::min<std::size_t>(size, SSIZE_MAX)));
}

long read_some(int fd, char* data, std::size_t size)
{
    return static_cast<long>(read(fd, data, std::min<std::size_t>(size, SSIZE_MAX)));
}

void set_binary(int /*fd*/)
{
}

// A parent may leave a shared descriptor non-blocking; a console program
// waits for it as it would have waited in the call.
bool wait_ready(int fd, bool writing)
{
    pollfd wanted{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    int ready = 0;
    do {
        ready = poll(&wanted, 1, -1);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

#ifdef __wasi__
// WASI has no terminal attributes to ask: its runtime tells a hang-up from
// the end of input, or does not.
bool hung_up(int /*fd*/)
{
    return false;
}
#else
bool hung_up(int fd)
{
    termios attributes{};
    return tcgetattr(fd, &attributes) != 0 && errno == EIO;
}
#endif
#endif

// Carries on writing data to fd after a first write that returned done
// (-1 with errno set, or fewer than size bytes), through interrupted, partial
// and blocked writes. Returns 0, or the error number of the write that failed.
// Kept out of line, so that the usual whole write saves no registers for it.
[[gnu::noinline]] int write_rest(int fd, const char* data, std::size_t size, long done)
{
    for (;;) {
        if (done < 0) {
            const int why = errno;  // before a wait can change it
            if (!try_again(why, fd, true)) {
                return why;
            }
        } else if (done == 0) {
            return EIO;  // a device that takes nothing would be asked for ever
        } else {
            data += done;
            size -= static_cast<std::size_t>(done);
            if (size == 0) {
                return 0;
            }
        }
        done = write_some(fd, data, size);
    }
}

// Writes all size bytes of data to fd. Returns 0, or the error number of
// the write that failed. Inline, with the usual case of one whole write
// apart: every line's flush goes through it.
inline int write_all(int fd, const char* data, std::size_t size)
{
    const long done = size == 0 ? 0 : write_some(fd, data, size);
    return done == static_cast<long>(size) ? 0 : write_rest(fd, data, size, done);
}

}  // namespace

Output::Output(int fd, const Input* input) : fd_(fd), input_(input)
{
    set_binary(fd);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// Writes out everything pending, carrying on after an interrupted, partial
// or blocked write. Returns false, and keeps the reason, if a write fails;
// false, writing nothing, once a write or the input has failed.
bool Output::drain()
{
    if (error_ == 0 && (input_ == nullptr || input_->error() == 0)) {
        error_ = write_all(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
        if (error_ == 0) {
            setp(buffer_.data(), buffer_.data() + buffer_.size());
            return true;
        }
    }
    // No room, at a valid address: every later write goes to overflow, and fails.
    setp(buffer_.data(), buffer_.data());
    return false;
}

// Takes size bytes of text into the buffer, writing out what fills it.
// Returns how many bytes it took: fewer only after a failed write.
std::streamsize Output::xsputn(const char* text, std::streamsize size)
{
    if (size > epptr() - pptr()) {
        return std::streambuf::xsputn(text, size);  // fills the buffer, writes it out, goes on
    }
    std::memcpy(pptr(), text, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
}

// Writes out the full buffer, then takes c. Returns eof if a write failed.
Output::int_type Output::overflow(int_type c)
{
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// Writes out everything pending. Returns 0, or -1 if a write failed.
int Output::sync()
{
    return drain() ? 0 : -1;
}

Input::Input(int fd) : fd_(fd)
{
}

// Reads the next block once the last is used up. Returns its first byte, or
// eof at the end of input or once a read has failed, without reading again:
// at a terminal, one Ctrl-D at the start of a line ends the input.
Input::int_type Input::underflow()
{
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    if (error_ != 0 || ended_) {
        return traits_type::eof();
    }
    long done = 0;
    int why = 0;
    do {
        done = read_some(fd_, buffer_.data(), buffer_.size());
        why = done < 0 ? errno : 0;  // before a wait can change it
    } while (done < 0 && try_again(why, fd_, false));
    if (done == 0 && hung_up(fd_)) {
        done = -1;
        why = EIO;  // what a read blocked at the hang-up would have said
    }
    if (done < 0) {
        error_ = why;
    }
    if (done <= 0) {
        ended_ = done == 0;
        return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + done);
    return traits_type::to_int_type(*gptr());
}

Numbers::iter_type Numbers::do_get(iter_type in, iter_type end, std::ios_base& /*stream*/,
                                   std::ios_base::iostate& state, long& value) const
{
    // Each character is looked at once; the end reads as '\0', which is
    // neither a sign nor a digit.
    char c = in == end ? '\0' : *in;
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        c = ++in == end ? '\0' : *in;
    }
    const unsigned long limit = negative ? 0UL - static_cast<unsigned long>(LONG_MIN) : LONG_MAX;
    unsigned long magnitude = 0;
    bool digits = false;
    bool too_large = false;
    for (; c >= '0' && c <= '9'; c = ++in == end ? '\0' : *in) {
        const auto digit = static_cast<unsigned long>(c - '0');
        digits = true;
        if (magnitude > (limit - digit) / 10) {
            too_large = true;  // the rest of the digits are read, and count for nothing
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (in == end) {
        state |= std::ios_base::eofbit;
    }
    if (!digits) {
        value = 0;
        state |= std::ios_base::failbit;
    } else if (too_large) {
        value = negative ? LONG_MIN : LONG_MAX;
        state |= std::ios_base::failbit;
    } else if (negative && magnitude > 0) {
        value = -1 - static_cast<long>(magnitude - 1);  // LONG_MIN too
    } else {
        value = static_cast<long>(magnitude);
    }
    return in;
}

std::string failure(const Input& input, const Output& output)
{
    // Nothing is written after a read has failed, nor read after a write.
    if (input.error() != 0) {
        return "read error: " + std::generic_category().message(input.error());
    }
    if (output.error() != 0) {
        return "write error: " + std::generic_category().message(output.error());
    }
    return {};
}

int fail(std::string_view text, int fd)
{
    set_binary(fd);
    // One write, so that games sharing standard error never split the line:
    // POSIX keeps a write of up to 512 bytes (its least PIPE_BUF) to a pipe
    // whole. The C library's reasons are far shorter; a longer text is cut.
    constexpr std::string_view who = "velka: ";
    std::array<char, 512> line{};
    text = text.substr(0, line.size() - who.size() - 1);
    const std::size_t size = who.size() + text.size() + 1;
    std::copy(who.begin(), who.end(), line.begin());
    std::copy(text.begin(), text.end(), line.begin() + static_cast<std::ptrdiff_t>(who.size()));
    line[size - 1] = '\n';
    (void)write_all(fd, line.data(), size);  // standard error is the last word
    return 1;
}

}  // namespace console
