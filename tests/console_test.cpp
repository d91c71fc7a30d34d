// The console's stream buffers on any system: what they write, keep and read.

#include "console.h"
#include "pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

namespace {

// A temporary file, removed when closed.
using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File temporary()
{
    return {std::tmpfile(), &std::fclose};
}

// The whole content of file.
std::string content(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

// Texts around the buffer's size reach the file whole and in order, also
// after text that was already waiting.
TEST(ConsoleOutput, WritesEverythingInOrderAtAFlush)
{
    for (const std::size_t size : {0U, 1U, 8191U, 8192U, 8193U, 100000U}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const File file = temporary();
        ASSERT_TRUE(file);
        {
            console::Output output(fileno(file.get()));
            std::ostream out(&output);
            out << "Name: " << pattern(size) << '\n' << std::flush;
            EXPECT_TRUE(out.good());
            EXPECT_EQ(output.error(), 0);
        }
        EXPECT_EQ(content(file.get()), "Name: " + pattern(size) + "\n");
    }
}

// An output buffer with the bytes that follow it in memory.
struct Guarded {
    explicit Guarded(int fd) : output(fd)
    {
    }
    console::Output output;
    std::array<char, 64> after{};
};

// Writes waiting bytes, then size more, and checks that all reach the file
// and none was written past the buffer's end.
void check_within_buffer(std::size_t waiting, std::size_t size)
{
    const File file = temporary();
    ASSERT_TRUE(file);
    auto guarded = std::make_unique<Guarded>(fileno(file.get()));
    guarded->after.fill('G');
    std::ostream out(&guarded->output);
    SCOPED_TRACE(std::to_string(waiting) + " waiting + " + std::to_string(size));
    out << pattern(waiting) << pattern(size) << std::flush;
    EXPECT_EQ(std::string(guarded->after.data(), 64), std::string(64, 'G'));
    EXPECT_EQ(content(file.get()), pattern(waiting) + pattern(size));
}

// Text that just fits what is left of the buffer, or is one byte more,
// whatever was already waiting.
TEST(ConsoleOutput, KeepsTextWithinTheBuffer)
{
    const std::size_t room = 8192;
    for (const std::size_t waiting : {0U, 6U, 8191U}) {
        for (const std::size_t size : {room - waiting - 1, room - waiting, room - waiting + 1}) {
            check_within_buffer(waiting, size);
        }
    }
}

// A failed write fails the stream and keeps its reason; nothing more is
// taken, so the reason is still the first one.
TEST(ConsoleOutput, KeepsTheReasonAWriteFailed)
{
    console::Output output(-1);
    std::ostream out(&output);
    out << "Select: " << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(output.error(), EBADF);
    out.clear();
    out << pattern(10000) << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(output.error(), EBADF);
}

// After a failed write even text that would fit is refused at once, one
// character or more, rather than kept for a flush that cannot succeed.
TEST(ConsoleOutput, TakesNothingAfterAFailedWrite)
{
    console::Output output(-1);
    std::ostream out(&output);
    out << "Select: " << std::flush;
    out.clear();
    out << '2';
    EXPECT_TRUE(out.bad());
    out.clear();
    out << "Ann";
    EXPECT_TRUE(out.bad());
}

// Words and numbers are read across the buffer's edges, up to the end.
TEST(ConsoleInput, ReadsWordsAcrossBlocks)
{
    const File file = temporary();
    ASSERT_TRUE(file);
    const std::string long_word = pattern(20000);
    ASSERT_GE(std::fputs(("2 " + long_word + " -7\n").c_str(), file.get()), 0);
    std::rewind(file.get());
    console::Input input(fileno(file.get()));
    std::istream in(&input);
    int first = 0;
    std::string word;
    int last = 0;
    in >> first >> word >> last;
    EXPECT_EQ(first, 2);
    EXPECT_EQ(word, long_word);
    EXPECT_EQ(last, -7);
    EXPECT_FALSE(in >> word);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(input.error(), 0);
}

TEST(ConsoleInput, KeepsTheReasonAReadFailed)
{
    console::Input input(-1);
    std::istream in(&input);
    int choice = 0;
    EXPECT_FALSE(in >> choice);
    EXPECT_EQ(input.error(), EBADF);
}

// The reason given is the one kept from the call that failed, whatever
// later calls have left in errno.
TEST(Console, SaysWhichCallFailedAndWhy)
{
    const std::string bad_descriptor = std::generic_category().message(EBADF);
    console::Input reads(-1);
    console::Output writes(-1);
    console::Input never_read(0);
    console::Output never_written(1);
    std::istream in(&reads);
    std::ostream out(&writes);
    int choice = 0;
    in >> choice;
    out << "Select: " << std::flush;
    errno = EINTR;
    EXPECT_EQ(console::failure(reads, never_written), "read error: " + bad_descriptor);
    EXPECT_EQ(console::failure(never_read, writes), "write error: " + bad_descriptor);
    EXPECT_EQ(console::failure(never_read, never_written), "");
}

}  // namespace
