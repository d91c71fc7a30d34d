// Text whose every piece shows where it belongs.
#pragma once

#include <cstddef>
#include <string>

// Text of size bytes that shows if a piece is lost, doubled or out of order.
inline std::string pattern(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += static_cast<char>('a' + i % 23);
    }
    return text;
}
