// Program entry: the command line, then engine, screen and frame loop.
#include "screen/Minaura.h"
#include "shell/Program.h"

#include <iostream>
#include <optional>

int main(int argc, char** argv)
{
    if (const std::optional<int> status = minaura::HandleArguments(argc, argv, std::cout, std::cerr))
        return *status;
    return minaura::RunProgram<minaura::Minaura>();
}
