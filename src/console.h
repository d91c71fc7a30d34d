// The text console: stream buffers on the standard descriptors.
#pragma once

#include <array>
#include <cstddef>
#include <locale>
#include <streambuf>
#include <string>
#include <string_view>

// Stream buffers straight on the standard file descriptors, so that every
// standard library and system writes and reads alike.
namespace console {

// Standard input, read in blocks. A read that is interrupted or would block
// is tried again. After a failed read, or one that found the end of input,
// it reads no more. A terminal that has hung up is a failed read, wherever
// the system lets that be told from the end of input.
class Input : public std::streambuf {
  public:
    explicit Input(int fd = 0);
    Input(const Input&) = delete;  // one buffer a descriptor
    Input& operator=(const Input&) = delete;

    // The error number of the read that failed, 0 while none has.
    [[nodiscard]] int error() const
    {
        return error_;
    }

  protected:
    int_type underflow() override;

  private:
    int fd_;
    int error_ = 0;
    bool ended_ = false;
    std::array<char, 8192> buffer_{};
};

// Standard output. Holds what is written until a flush (or until its 8 KiB
// are full), then hands all of it to one write call. A write that is
// interrupted, cut short or would block is carried on. After a failed write
// it takes nothing more; nor once input, if given, has failed to read: what
// a read cut short must not be answered, and the first failure is the one
// to report.
class Output : public std::streambuf {
  public:
    explicit Output(int fd = 1, const Input* input = nullptr);
    Output(const Output&) = delete;  // one buffer a descriptor
    Output& operator=(const Output&) = delete;

    // The error number of the write that failed, 0 while none has.
    [[nodiscard]] int error() const
    {
        return error_;
    }

  protected:
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    bool drain();

    int fd_;
    const Input* input_;
    int error_ = 0;
    std::array<char, 8192> buffer_{};
};

// Reads decimal whole numbers digit by digit, keeping no digit: some
// standard libraries store every digit first, so that a long run of them
// would take memory in proportion. Otherwise as the standard reader in the
// "C" locale: an optional sign, then digits; none, or a number out of range,
// fails the stream (with the largest value of that sign when out of range).
class Numbers : public std::num_get<char> {
  protected:
    iter_type do_get(iter_type in, iter_type end, std::ios_base& stream,
                     std::ios_base::iostate& state, long& value) const override;
};

// Says why input or output failed, by the number kept from the call that
// failed: "read error: " or "write error: " and the C library's text for it.
// Returns an empty text while neither has failed.
std::string failure(const Input& input, const Output& output);

// Writes "velka: ", text and a line end to fd, standard error unless told,
// in one write of at most 512 bytes, text cut to fit, from an array on the
// stack: it allocates nothing, so it can say that memory ran out.
// Returns 1, the exit status of a run that failed.
int fail(std::string_view text, int fd = 2);

}  // namespace console
