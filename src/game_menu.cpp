// The game menu, shown until its 7 is chosen.

#include "game_menu.h"

#include "menu.h"

void playgame(std::istream& in, std::ostream& out, const std::string& name)
{
    static constexpr Entries entries = {
        "1) Define Self\n",
        "2) Check Status\n",
        "3) Select/Change Assets\n",
        "4) Advance\n",
        "5) \n",
        "6) \n",
        "7) Main Menu \n",
    };
    // At end of input menu() leaves the input failed, and it reads nothing once output fails, so
    // this test stops the loop.
    while (in && out) {
        // A dropped token comes back empty, which never equals 7, so the menu is just shown again.
        if (menu(in, out, name, entries) == 7) {
            return;
        }
    }
}
