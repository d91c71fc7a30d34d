// The blank lines and the banner: their bytes, pieces and flushes.

#include "recorder.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One call of cls: the count of line feeds asked for, and the pieces the recorder must then hold,
// one string per write.
struct ClsCase {
    int count;
    std::vector<std::string> pieces;
};

TEST(Cls, WritesTheLineFeedsInOnePieceWithoutFlushing)
{
    // A zero or negative count must write nothing, not even an empty piece, while counts as large
    // as 1000 must still arrive as a single piece.
    const ClsCase cases[] = {
        {8, {"\n\n\n\n\n\n\n\n"}},
        {1, {"\n"}},
        {16, {std::string(16, '\n')}},
        {17, {std::string(17, '\n')}},
        {1000, {std::string(1000, '\n')}},
        {0, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        Recorder recorder;
        std::ostream out(&recorder);
        cls(out, c.count);
        EXPECT_EQ(recorder.pieces, c.pieces);
        // cls must never flush, whatever the count.
        EXPECT_TRUE(recorder.flushes.empty());
        EXPECT_TRUE(out.good());
    }
}

TEST(Welcome, WritesThreeLinesEachFlushed)
{
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"Not Logged In", "Not Logged In\nWelcome to VELKA!\nYou're in charge...\n"},
        {"", "\nWelcome to VELKA!\nYou're in charge...\n"},
        {"  Ann\t", "  Ann\t\nWelcome to VELKA!\nYou're in charge...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name '" + c.name + "'");
        Recorder recorder;
        std::ostream out(&recorder);
        welcome(out, c.name);
        EXPECT_EQ(recorder.text(), c.text);
        // Each flush falls right after a line feed, and every line feed gets one: for the empty
        // name the flushes come after bytes 1, 19 and 39.
        EXPECT_EQ(recorder.flushes, recorder.line_ends());
    }
}

}  // namespace
