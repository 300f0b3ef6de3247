// Program entry: the command line, then engine, screen and frame loop.
#include "screen/Minaura.h"
#include "shell/Program.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    if (const std::optional<int> status = minaura::HandleArguments(argc, argv, std::cout, std::cerr, &files))
        return *status;
    return minaura::RunProgram<minaura::Minaura>(files);
}
