// The program's screens, written out, as the end-to-end tests expect them.
#pragma once

#include <string>

namespace screens {

inline const std::string banner_tail = "Welcome to VELKA!\nYou're in charge...\n";

// The main menu as it is shown, headed by name.
inline std::string main_menu(const std::string& name = "Not Logged In")
{
    return std::string(8, '\n') + name + "\n" + banner_tail +
           "1) Log In\n2) Play Game\n3) Save Game\n4) Test OpenGL\n5) Register\n"
           "6) Load Saved Game\n7) Exit Program \nSelect: ";
}

// The game menu as it is shown, headed by name.
inline std::string game_menu(const std::string& name = "Not Logged In")
{
    return name + "\n" + banner_tail +
           "1) Define Self\n2) Check Status\n3) Select/Change Assets\n4) Advance\n"
           "5) \n6) \n7) Main Menu \nSelect: ";
}

// The log-in prompt with the word echoed back.
inline std::string login(const std::string& word)
{
    return std::string(8, '\n') + "Name: " + word;
}

// text, n times over.
inline std::string times(int n, const std::string& text)
{
    std::string all;
    for (int i = 0; i < n; ++i) {
        all += text;
    }
    return all;
}

inline const std::string ended = "\n";  // written when the input runs out

}  // namespace screens
