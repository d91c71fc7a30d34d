// VELKA's entry point: the main menu, the player's name and the log-in.

#include "console.h"
#include "game_menu.h"
#include "menu.h"
#include "screen.h"

#include <cstdlib>
#include <iostream>
#include <locale>
#include <new>
#include <optional>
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
static bool main_menu(std::istream& in, std::ostream& out)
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

// Ends the run when memory runs out, as soon as it does: nothing more can be
// done without memory, an exception to carry the news included.
[[noreturn]] static void out_of_memory()
{
    std::_Exit(console::fail("out of memory"));
}

// Ends a run that left the main menu, by 7 or otherwise. Returns the exit
// status: 0 after 7 or at end of input, 1 when reading or writing failed,
// a read that failed partway through an answer after 7 included.
static int finish(bool chose_exit, const std::istream& in, std::ostream& out,
                  const console::Input& input, const console::Output& output)
{
    const bool ended = in.eof() && !in.bad() && out;
    if (!chose_exit && ended) {
        // So the shell's next prompt starts on a fresh line; after a read
        // error the output takes nothing, and the read error is reported.
        out << '\n' << std::flush;
    }
    const std::string why = console::failure(input, output);
    if (!why.empty()) {
        return console::fail(why);
    }
    if (chose_exit || ended) {
        return 0;
    }
    // The library turns a word that cannot grow any longer into a bad stream.
    return console::fail("out of memory");
}

int main()
{
    std::set_new_handler(out_of_memory);  // before anything is allocated
    console::Input input;
    console::Output output(1, &input);
    std::cin.rdbuf(&input);
    std::cout.rdbuf(&output);
    // Every prompt flushes itself before its read, and a test holds it to
    // that; a tie would only flush an empty buffer before each read.
    std::cin.tie(nullptr);
    std::cin.imbue(std::locale(std::cin.getloc(), new console::Numbers));
    const bool chose_exit = main_menu(std::cin, std::cout);
    const int status = finish(chose_exit, std::cin, std::cout, input, output);
    // The buffers end with main; the library's flush at exit must not reach them.
    std::cin.rdbuf(nullptr);
    std::cout.rdbuf(nullptr);
    return status;
}
