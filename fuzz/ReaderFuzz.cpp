// Fuzzes the sample reader: the stream reader (operator>>) and the reader the loader and the
// import use (ReadSampleText) read any text alike, sample by sample, failure and position
// included; no material read holds a control character or runs past materialLimit bytes, so a
// line feed, a carriage return alone and CR LF all end a sample's line; every sample read writes back, by operator<< and by the writer's WriteSampleText, to
// the same line, which reads as the same sample; both stream operators leave their stream in
// decimal.
#include "FuzzSupport.h"

#include "database/SampleText.h"
#include "support/SampleSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <sstream>
#include <string>

using namespace minaura;
using namespace minaura::fuzz;

namespace {

// Where the stream stands: its end once it has reached it, as tellg then reports nothing.
size_t Position(std::istringstream& in, size_t size)
{
    if (in.eof())
        return size;
    return size_t(std::streamoff(in.tellg()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    size_t at = 0;
    for (;;) {
        Database::Sample streamed, fast;
        const bool streamOk = static_cast<bool>(in >> streamed);
        const SampleRead read = ReadSampleText(text, at, fast);
        Expect(streamOk == read.ok, "both readers " + std::string(streamOk ? "read" : "fail at") + " byte " +
                                        std::to_string(at) + ", but ReadSampleText " +
                                        (read.ok ? "read" : "failed"));
        if (!streamOk) {
            in.clear();
            const size_t stoppedAt = size_t(std::streamoff(in.tellg()));
            Expect(read.end == stoppedAt, "a failed read stops at " + std::to_string(stoppedAt) +
                                              ", ReadSampleText says " + std::to_string(read.end));
            break;
        }
        Expect(streamed == fast, "read \"" + Describe(streamed) + "\" but ReadSampleText \"" + Describe(fast) + "\"");
        Expect(std::none_of(streamed.material.begin(), streamed.material.end(), IsControlByte),
               "the material \"" + streamed.material + "\" holds a control character");
        Expect(streamed.material.size() <= materialLimit,
               "a material of " + std::to_string(streamed.material.size()) + " bytes, past the limit");
        Expect((in.flags() & std::ios::basefield) == std::ios::dec, "reading leaves the stream decimal");
        const size_t next = Position(in, text.size());
        Expect(read.end == next, "the next read starts at " + std::to_string(next) + ", ReadSampleText says " +
                                     std::to_string(read.end));
        at = read.end;

        std::ostringstream out;
        out << streamed;
        Expect((out.flags() & std::ios::basefield) == std::ios::dec, "writing leaves the stream decimal");
        std::string appended;
        test::AppendSampleText(appended, streamed);
        Expect(appended == out.str(), "operator<< writes \"" + out.str() + "\", AppendSampleText \"" + appended + "\"");
        Expect(out.str().find('\n') == std::string::npos, "the text form holds no line feed");
        std::istringstream back(out.str());
        Database::Sample again;
        Expect(static_cast<bool>(back >> again) && again == streamed,
               "\"" + out.str() + "\" reads back as the sample that was written");
    }
    return 0;
}
