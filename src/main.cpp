#include "console.h"
#include "game_menu.h"
#include "menu.h"
#include "screen.h"

#include <iostream>
#include <locale>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

// Writes "Name: " and reads one word, echoing it back without a line end.
// Returns the word, empty when none could be read (the input is then failed).
static std::string login(std::istream& in, std::ostream& out)
{
    out << "Name: " << std::flush;
    std::string word;
    if (out && in >> word) {
        out << word;
    }
    return word;
}

// Runs the main menu until 7 is selected or a stream fails. Returns whether
// 7 was selected.
static bool play(std::istream& in, std::ostream& out)
{
    static constexpr Entries entries = {
        "1) Log In\n",   "2) Play Game\n",       "3) Save Game\n",     "4) Test OpenGL\n",
        "5) Register\n", "6) Load Saved Game\n", "7) Exit Program \n",
    };
    std::string name = "Not Logged In";
    while (in && out) {
        cls(out, 8);
        const std::optional<int> choice = menu(in, out, name, entries);
        if (choice == 2) {
            playgame(in, out, name);
        } else if (choice == 1) {
            cls(out, 8);
            name = login(in, out);
        } else if (choice == 7) {
            return true;
        }
    }
    return false;
}

// Ends a run that stopped before 7 was selected. Returns the exit status:
// 0 at end of input, 1 when reading or writing failed.
static int finish(const std::istream& in, std::ostream& out, const console::Input& input,
                  const console::Output& output)
{
    std::string why = console::failure(input, output);
    if (why.empty() && in.eof() && out) {
        out << '\n' << std::flush;  // so the shell's next prompt starts on a fresh line
        why = console::failure(input, output);
        if (why.empty()) {
            return 0;
        }
    }
    // After a failure nothing more goes to standard output: the first
    // failure is the one reported.
    return console::fail(why.empty() ? "input or output failed" : why);
}

int main()
{
    console::Input input;
    console::Output output;
    std::cin.rdbuf(&input);
    std::cout.rdbuf(&output);
    // Every prompt flushes itself before its read, and a test holds it to
    // that; a tie would only flush an empty buffer before each read.
    std::cin.tie(nullptr);
    int status = 1;
    try {
        std::cin.imbue(std::locale(std::cin.getloc(), new console::Numbers));
        // The library would turn a failed allocation into a failed stream,
        // which would look like the end of the input.
        std::cin.exceptions(std::ios::badbit);
        status = play(std::cin, std::cout) ? 0 : finish(std::cin, std::cout, input, output);
    } catch (const std::bad_alloc&) {
        status = console::fail("out of memory");
    } catch (const std::length_error&) {
        status = console::fail("out of memory");  // a name longer than a string can be
    } catch (const std::exception& e) {
        status = console::fail(e.what());
    }
    // The buffers end with main; the library's flush at exit must not reach
    // them. Without a buffer a stream is bad, which must not throw.
    std::cin.exceptions(std::ios::goodbit);
    std::cin.rdbuf(nullptr);
    std::cout.rdbuf(nullptr);
    return status;
}
