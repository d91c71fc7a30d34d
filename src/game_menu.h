// The game menu, reached from the main menu's 2.
#pragma once

#include <istream>
#include <ostream>
#include <string>

// Runs the game menu for name until 7 is selected or a stream fails.
void playgame(std::istream& in, std::ostream& out, const std::string& name);
