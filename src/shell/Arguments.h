// The command line's arguments in UTF-8, the encoding every path in the program is read in.
#pragma once

#include <string>
#include <vector>

namespace minaura {

// argv as UTF-8. On Windows main's argv is in the ANSI code page, which cannot hold every file
// name that "Open with" hands over, so the arguments are read again from the wide command line.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

} // namespace minaura
