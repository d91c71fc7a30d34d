// One cycle of a menu: the banner, the entries, the prompt and the answer.

#include "menu.h"

#include "screen.h"

#include <cctype>
#include <iomanip>

std::optional<int> menu(std::istream& in, std::ostream& out, const std::string& name,
                        const Entries& entries)
{
    welcome(out, name);
    for (const std::string_view entry : entries) {
        out << entry << std::flush;
    }
    out << "Select: " << std::flush;
    if (!out) {
        return std::nullopt;
    }
    // Tells the end of input from a bad token that ran into it (a lone sign,
    // a number out of range): a read that fails on a token stores 0 or the
    // limit it passed; one that found only white space stores nothing.
    constexpr int nothing = -1;
    int choice = nothing;
    if (in >> choice) {
        return choice;
    }
    if (in.bad() || choice == nothing) {
        return std::nullopt;
    }
    // Keep an end of input that the number ran into, so the next read ends.
    in.clear(in.rdstate() & std::ios::eofbit);
    // Drop what is left of the token, and no more: the next one still counts.
    // It is read in pieces of bounded size, so that no token, however long,
    // takes memory in proportion. The look ahead stops at the end of input,
    // which a piece that ends there has not yet seen.
    std::string piece;
    while (!in.eof()) {
        const int next = in.peek();
        if (next == std::char_traits<char>::eof() || std::isspace(next) != 0) {
            break;
        }
        in >> std::setw(4096) >> piece;
    }
    return std::nullopt;
}
