// POSIX systems hand main its arguments as the bytes of the file names: nothing to convert.
#include "shell/Arguments.h"

namespace minaura {

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    return {argv, argv + argc};
}

} // namespace minaura
