// Text for the terminal from names the user does not control.
#pragma once

#include <string>

namespace lt_cli {

// text with every control character (below 0x20, and 0x7f) written as \xHH,
// so that a file name cannot move the cursor, recolour or retitle the
// terminal it is printed to. Other bytes, UTF-8 included, pass unchanged.
std::string printable(const std::string& text);

}  // namespace lt_cli
