// The file URL the data folder is opened with, without a window: POSIX and Windows paths, network
// shares, and every byte a URL may not hold as it is percent-encoded.
#include "screen/DataFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace minaura;

namespace {

// Pairs each path with the exact URL expected for it, and a single parameterised body compares the
// two, so another path shape is covered by adding a row. The row's name becomes the test's name
// and its printed form.
struct UrlCase {
    const char* name;
    std::string path;
    std::string url;
};
// GoogleTest finds this overload through the argument's namespace and prints the row's name
// instead of the raw bytes of the struct.
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.name; }

class FileUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(FileUrls, EncodeThePathWhole)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(FileUrl(c.path), c.url) << "the path <" << c.path << ">";
}

// Each name must be unique and a valid test name, so no blanks. Encoding goes byte by byte: the
// two bytes C3 B6 of one letter become %C3%B6. A colon stays only behind a drive letter.
INSTANTIATE_TEST_SUITE_P(DataFolder, FileUrls,
    testing::Values(UrlCase{"Posix", "/home/ann/.local/share/minaura/database/", "file:///home/ann/.local/share/minaura/database/"},
        UrlCase{"Blank", "/home/ann smith/x/", "file:///home/ann%20smith/x/"},
        UrlCase{"PercentAndHash", "/tmp/100%#1?/", "file:///tmp/100%25%231%3F/"},
        UrlCase{"ReservedSigns", "/a;b=c&d+e,f@g$h!i'j(k)l*/", "file:///a%3Bb%3Dc%26d%2Be%2Cf%40g%24h%21i%27j%28k%29l%2A/"},
        UrlCase{"Utf8", "/home/j\xc3\xb6rg/\xe7\x9f\xb3/", "file:///home/j%C3%B6rg/%E7%9F%B3/"},
        UrlCase{"ColonInAPosixName", "/data/a:b/", "file:///data/a%3Ab/"},
        UrlCase{"UnreservedStay", "/A-Z_a.z~0/", "file:///A-Z_a.z~0/"},
        UrlCase{"WindowsDrive", "C:\\Users\\Ann\\AppData\\Roaming\\minaura\\database\\",
            "file:///C:/Users/Ann/AppData/Roaming/minaura/database/"},
        UrlCase{"WindowsBlankAndAccent", "D:\\Proben f\xc3\xbcr Ann\\", "file:///D:/Proben%20f%C3%BCr%20Ann/"},
        UrlCase{"WindowsShare", "\\\\server\\share\\minaura\\", "file://server/share/minaura/"},
        UrlCase{"BackslashesOnly", "\\x\\", "file:///x/"}),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

} // namespace
