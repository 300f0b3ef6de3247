// Fuzzes the sample reader: every sample that operator>> reads writes back with operator<< to a
// line that reads as the same sample, and both leave their stream in decimal.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <ios>
#include <sstream>
#include <string>

using namespace minaura;
using namespace minaura::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Database::Sample sample;
    while (in >> sample) {
        Expect((in.flags() & std::ios::basefield) == std::ios::dec, "reading leaves the stream decimal");
        std::ostringstream out;
        out << sample;
        Expect((out.flags() & std::ios::basefield) == std::ios::dec, "writing leaves the stream decimal");
        Expect(out.str().find('\n') == std::string::npos, "the text form holds no line feed");
        std::istringstream back(out.str());
        Database::Sample again;
        Expect(static_cast<bool>(back >> again) && again == sample,
               "\"" + out.str() + "\" reads back as the sample that was written");
    }
    return 0;
}
