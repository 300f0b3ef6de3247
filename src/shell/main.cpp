// Program entry: the command line, then engine, screen and frame loop.
#include "screen/Minaura.h"
#include "shell/Arguments.h"
#include "shell/Program.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = minaura::Utf8Arguments(argc, argv);
    // These pointers refer to the strings in `arguments`, so that vector must stay unchanged while
    // they are used.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
    std::vector<std::string> files;
    // Any status, 0 included, ends the program with that exit code; without one the named files go
    // to RunProgram.
    if (const std::optional<int> status = minaura::HandleArguments(static_cast<int>(pointers.size()), pointers.data(),
                                                                   std::cout, std::cerr, &files))
        return *status;
    return minaura::RunProgram<minaura::Minaura>(files);
}
