// The menus on string streams: what they write, and what they read and leave.

#include "console.h"
#include "game_menu.h"
#include "menu.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

const Entries entries = {"a\n", "b\n", "c\n", "d\n", "e\n", "f\n", "g \n"};

std::string rest_of(std::istream& in)
{
    in.clear();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SelectionCase {
    std::string input;
    std::optional<int> choice;
    bool ended;        // the input stream is left failed: nothing more to read
    const char* rest;  // what stays for the next read
};

// The reader of numbers a menu is run with: the library's own, or the
// game's, which keeps no digit.
class ReadWith : public testing::TestWithParam<bool> {
  protected:
    [[nodiscard]] static std::locale reader()
    {
        return GetParam() ? std::locale(std::locale(), new console::Numbers) : std::locale();
    }
};

// Runs the menu on the input of c, with numbers read as reader reads them.
void check_selection(const SelectionCase& c, const std::locale& reader)
{
    SCOPED_TRACE("input '" + c.input.substr(0, 20) + "'");
    std::istringstream in(c.input);
    in.imbue(reader);
    std::ostringstream out;
    const auto choice = menu(in, out, "Ann", entries);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(in.fail(), c.ended);
    EXPECT_EQ(rest_of(in), c.rest);
}

TEST_P(ReadWith, MenuReadsOneSelectionAndLeavesTheRest)
{
    const SelectionCase cases[] = {
        {"7\n", 7, false, "\n"},
        {"7", 7, false, ""},
        {"  \t\r\n 2 7", 2, false, " 7"},
        {"007 ", 7, false, " "},
        {"+7", 7, false, ""},
        {"-1", -1, false, ""},
        {"7abc 1", 7, false, "abc 1"},
        {"0x7", 0, false, "x7"},
        {"2147483647", INT_MAX, false, ""},
        {"-2147483648", INT_MIN, false, ""},
        // Not a whole number: only that token is dropped.
        {"abc 7", std::nullopt, false, " 7"},
        {"x7\n7", std::nullopt, false, "\n7"},
        {"+ 7", std::nullopt, false, " 7"},
        {"2147483648 7", std::nullopt, false, " 7"},
        {"-2147483649\t7", std::nullopt, false, "\t7"},
        {"99999999999999999999x 7", std::nullopt, false, " 7"},
        {"\xC3\xA9\x80 7", std::nullopt, false, " 7"},
        {"abc", std::nullopt, false, ""},
        {"-", std::nullopt, false, ""},
        // Dropped in pieces of 4,096 bytes: one that ends where the input
        // ends leaves the end for the next read, as a shorter one does.
        {std::string(4095, 'a'), std::nullopt, false, ""},
        {std::string(4096, 'a'), std::nullopt, false, ""},
        {std::string(8192, 'a'), std::nullopt, false, ""},
        {"+" + std::string(4096, 'a'), std::nullopt, false, ""},
        {std::string(20, '9') + std::string(4096, 'a'), std::nullopt, false, ""},
        // Longer than any buffer: the same, whatever the length.
        {std::string(100000, '0') + "7 7", 7, false, " 7"},
        {"-" + std::string(100000, '0') + "1", -1, false, ""},
        {std::string(100000, '9') + "\n7", std::nullopt, false, "\n7"},
        {std::string(100000, 'a') + " 7", std::nullopt, false, " 7"},
        {std::string(100000, '\0') + "\t7", std::nullopt, false, "\t7"},
        // Nothing left to read.
        {"", std::nullopt, true, ""},
        {" \n\t\r\v\f", std::nullopt, true, ""},
    };
    for (const auto& c : cases) {
        check_selection(c, reader());
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, ReadWith, testing::Bool(), [](const auto& test) {
    return test.param ? "TheGamesReader" : "TheLibrarysReader";
});

// Reads text as a long, with the numbers of reader. Returns the value and
// the stream's state: whether it failed, and whether it saw the end.
std::pair<long, std::ios::iostate> read_long(const std::string& text, const std::locale& reader)
{
    std::istringstream in(text);
    in.imbue(reader);
    long value = 0;
    in >> value;
    return {value, in.rdstate()};
}

// One more than the decimal number in text, itself a decimal number.
std::string plus_one(std::string text)
{
    auto digit = text.rbegin();
    for (; digit != text.rend() && *digit == '9'; ++digit) {
        *digit = '0';
    }
    if (digit == text.rend() || *digit == '-') {
        text.insert(digit.base(), '1');
    } else {
        ++*digit;
    }
    return text;
}

// At the edges of a long, and past them, the game's reader gives the value
// and the state that the library's own gives: a number out of range never
// wraps round to one in range, and one that runs into the end of input says
// so, so that nothing reads on past it.
TEST(Numbers, ReadTheEdgesOfTheirRangeAsTheLibraryDoes)
{
    const std::string largest = std::to_string(LONG_MAX);
    const std::string smallest = std::to_string(LONG_MIN);
    const std::string texts[] = {
        largest,
        plus_one(largest),
        plus_one(plus_one(largest)),
        "-" + largest,
        smallest,
        "-" + plus_one(smallest.substr(1)),
        "+" + largest,
        "+" + plus_one(largest),
        "18446744073709551623",   // 2^64 + 7
        "-18446744073709551623",  // and its negative
        "4294967303",             // 2^32 + 7
        "-4294967303",
        "0" + largest,
        "7 ",
        "-",
        "+ 7",
    };
    const std::locale library;
    const std::locale game(library, new console::Numbers);
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_long(text, game), read_long(text, library));
    }
}

TEST(Menu, WritesBannerEntriesAndPromptFlushingEachBeforeReading)
{
    Recorder recorder;
    std::ostream out(&recorder);
    std::istringstream in("3");
    menu(in, out, "Ann", entries);
    const std::string text = recorder.text();
    EXPECT_EQ(text, "Ann\nWelcome to VELKA!\nYou're in charge...\na\nb\nc\nd\ne\nf\ng \nSelect: ");
    auto due = recorder.line_ends();
    due.push_back(text.size());
    EXPECT_EQ(recorder.flushes, due);
}

TEST(Menu, ReadsNothingOnceOutputHasFailed)
{
    std::istringstream in("7 7");
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(menu(in, out, "Ann", entries), std::nullopt);
    EXPECT_EQ(rest_of(in), "7 7");
}

TEST(Playgame, ShowsItsMenuUntilSevenWithNoBlankLinesBefore)
{
    const std::string screen = "Ann\nWelcome to VELKA!\nYou're in charge...\n"
                               "1) Define Self\n2) Check Status\n3) Select/Change Assets\n"
                               "4) Advance\n5) \n6) \n7) Main Menu \nSelect: ";
    const struct {
        const char* input;
        int screens;
        const char* rest;
    } cases[] = {
        {"7 7", 1, " 7"},
        {"1 2 3 4 5 6 0 -7 8 abc 7\n", 11, "\n"},
        {"4", 2, ""},  // input ends: the menu returns
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input '" + std::string(c.input) + "'");
        std::istringstream in(c.input);
        std::ostringstream out;
        playgame(in, out, "Ann");
        std::string expected;
        for (int i = 0; i < c.screens; ++i) {
            expected += screen;
        }
        EXPECT_EQ(out.str(), expected);
        EXPECT_EQ(rest_of(in), c.rest);
    }
}

}  // namespace
