// Child program of the storage test: one running Minaura instance as far as its samples go. It
// loads data.txt at start, then takes one command per line on standard input and saves after
// each change, as the screen does; every answer is one line on standard output.
//   add <value> <quantity> <material>   records a sample with a fresh id; answers the id in hex
//   delete <hex id>                     deletes it; answers "deleted" or "absent"
//   count                               answers the number of samples in memory
//   burst <n> <material>                records n samples, saving after each, as fast as it can;
//                                       answers "<saves that failed> <microseconds per save>"
// A failed save answers "not saved". The program ends at the end of its input.
#include "database/Database.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

void Answer(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main()
{
    minaura::Database database;
    if (std::optional<minaura::Database> loaded = minaura::Database::FromUserStorage())
        database = std::move(*loaded);
    Answer("ready");

    std::string line;
    while (std::getline(std::cin, line)) {
        char material[256] = "";
        int value = 0;
        int quantity = 0;
        unsigned long long id = 0;
        if (std::sscanf(line.c_str(), "add %d %d %255[^\n]", &value, &quantity, material) == 3) {
            const minaura::Database::Sample sample{minaura::Database::GenerateID(), value, quantity, material};
            database.AddSample(sample);
            char hex[17];
            std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(sample.id));
            Answer(database.WriteToUserStorage() ? hex : "not saved");
        } else if (std::sscanf(line.c_str(), "delete %llx", &id) == 1) {
            if (!database.DeleteSample(id))
                Answer("absent");
            else
                Answer(database.WriteToUserStorage() ? "deleted" : "not saved");
        } else if (std::sscanf(line.c_str(), "burst %d %255[^\n]", &value, material) == 2) {
            int failed = 0;
            std::chrono::steady_clock::duration saving{};
            for (int i = 0; i < value; ++i) {
                database.AddSample({minaura::Database::GenerateID(), 10000 + i, 2, material});
                const auto start = std::chrono::steady_clock::now();
                failed += database.WriteToUserStorage() ? 0 : 1;
                saving += std::chrono::steady_clock::now() - start;
            }
            const auto perSave = std::chrono::duration_cast<std::chrono::microseconds>(saving).count() / (value > 0 ? value : 1);
            Answer(std::to_string(failed) + " " + std::to_string(perSave));
        } else if (line == "count") {
            Answer(std::to_string(database.samples.size()));
        } else {
            Answer("unknown command");
        }
    }
    return 0;
}
