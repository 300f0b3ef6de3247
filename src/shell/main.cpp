// Program entry: the command line, then engine, screen and frame loop.
#include "screen/Minaura.h"
#include "shell/Program.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "Minaura " MINAURA_VERSION "\n";
        return 0;
    }
    if (argc > 1) {
        std::cerr << "usage: minaura [--version]\n";
        return 2;
    }
    return minaura::RunProgram<minaura::Minaura>();
}
