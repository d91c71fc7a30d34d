// The README's short session is the game's: played with the README's own
// answers, the game's screens are what the README shows.

#include "child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string heading = "## A short session";

// The lines of the first fenced block under heading in the README; empty
// if there is none.
std::vector<std::string> readme_session()
{
    std::ifstream readme(VELKA_README);
    std::vector<std::string> lines;
    bool under = false;
    bool in_block = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("## ", 0) == 0) {
            under = line == heading;
        } else if (under && line.rfind("```", 0) == 0) {
            if (in_block) {
                return lines;
            }
            in_block = true;
        } else if (in_block) {
            lines.push_back(line);
        }
    }
    return {};
}

// The answers typed in session: what follows each "Select: " or "Name: ".
std::vector<std::string> answers(const std::vector<std::string>& session)
{
    std::vector<std::string> typed;
    for (const std::string& line : session) {
        for (const std::string prompt : {"Select: ", "Name: "}) {
            if (line.rfind(prompt, 0) == 0) {
                typed.push_back(line.substr(prompt.size()));
            }
        }
    }
    return typed;
}

// Plays the game through pipes, typing each answer once its prompt has
// come. Returns its screens with each answer echoed after its prompt, as a
// terminal would show them, blank lines left out.
std::vector<std::string> play(const std::vector<std::string>& typed)
{
    const auto deadline = child::Clock::now() + 30s;
    auto process = child::start();
    std::string shown;
    for (const std::string& answer : typed) {
        std::string seen;
        if (!child::read_to_prompt(process, seen, deadline)) {
            ADD_FAILURE() << "no prompt came for the answer " << answer << "; came:\n" << seen;
            break;
        }
        shown += seen + answer + "\n";
        child::type(process, answer + "\n");
    }
    const auto result = child::finish(process, "", child::Then::Close, deadline);
    EXPECT_EQ(result.status, 0);
    shown += result.out;
    std::vector<std::string> lines;
    std::istringstream text(shown);
    for (std::string line; std::getline(text, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Whether the README's lines show the game's: the same, but that a line
// "..." stands for one line or more left out.
bool shows(const std::vector<std::string>& readme, const std::vector<std::string>& game)
{
    std::size_t at = 0;    // in the README
    std::size_t from = 0;  // in the game's lines
    // The last "..." met, and the game's line after those it stands for so far.
    std::size_t elided = readme.size();
    std::size_t resume = 0;
    while (from < game.size()) {
        if (at < readme.size() && readme[at] == "...") {
            elided = at++;
            resume = ++from;
        } else if (at < readme.size() && readme[at] == game[from]) {
            ++at;
            ++from;
        } else if (elided < readme.size()) {
            at = elided + 1;  // the "..." stands for one line more
            from = ++resume;
        } else {
            return false;
        }
    }
    return at == readme.size();
}

TEST(Readme, ElidesLinesOnlyWhereItSaysSo)
{
    using Lines = std::vector<std::string>;
    const struct {
        Lines readme;
        Lines game;
        bool shown;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}, true},
        {{"a", "b"}, {"a", "c"}, false},
        {{"a"}, {"a", "b"}, false},
        {{"a", "b"}, {"a"}, false},
        {{"a", "...", "d"}, {"a", "b", "c", "d"}, true},
        {{"a", "...", "d"}, {"a", "d"}, false},  // "..." is one line or more
        {{"a", "..."}, {"a", "b", "c"}, true},
        {{"a", "..."}, {"a"}, false},
        {{"...", "b", "...", "b"}, {"x", "b", "y", "b", "z", "b"}, true},
        {{"...", "b", "c"}, {"x", "b", "y", "b", "c"}, true},
        {{"...", "b", "c"}, {"x", "b", "y", "b", "d"}, false},
    };
    for (const auto& c : cases) {
        std::string readme;
        for (const std::string& line : c.readme) {
            readme += line + "|";
        }
        SCOPED_TRACE("README " + readme);
        EXPECT_EQ(shows(c.readme, c.game), c.shown);
    }
}

TEST(Readme, ShowsTheGamesOwnSession)
{
    const std::vector<std::string> session = readme_session();
    ASSERT_FALSE(session.empty()) << "no session under '" << heading << "' in " << VELKA_README;
    const std::vector<std::string> typed = answers(session);
    const std::vector<std::string> game = play(typed);
    std::string screens;
    for (const std::string& line : game) {
        screens += line + "\n";
    }
    EXPECT_TRUE(shows(session, game))
        << "README.md's session under '" << heading << "' is no longer what the game shows "
        << "for its answers. Update it (a line '...' may stand for lines left out) to:\n"
        << screens;
}

}  // namespace
