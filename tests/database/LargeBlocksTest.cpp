// Tests of the large-block allocator: a freed large block gives its whole mapping back to the system.
#include "database/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace minaura {
namespace {

#if defined(__linux__)

// Whether any byte of [begin, end) is still mapped into this process.
bool AnyMapped(uintptr_t begin, uintptr_t end)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2 && from < end && to > begin)
            return true;
    }
    return false;
}

TEST(LargeBlocks, FreeingALargeBlockUnmapsItWhole)
{
    // Sizes on and off the 2 MiB boundary; each past the size from which blocks are mapped.
    for (const size_t bytes : {largeBlockBytes, largeBlockBytes + 1, size_t(10) << 20, (size_t(10) << 20) + 4096 * 3 + 5}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        void* block = AllocateBlock(bytes);
        ASSERT_NE(block, nullptr);
        // Touch the last byte, so the block really spans what was asked.
        static_cast<char*>(block)[bytes - 1] = 1;
        const auto begin = reinterpret_cast<uintptr_t>(block);
        // Everything up to the next 2 MiB boundary past the end belongs to the block's mapping.
        const uintptr_t end = (begin + bytes + (uintptr_t(2) << 20) - 1) & ~((uintptr_t(2) << 20) - 1);
        ASSERT_TRUE(AnyMapped(begin, begin + bytes));
        FreeBlock(block, bytes);
        EXPECT_FALSE(AnyMapped(begin, end)) << "part of the block's mapping is still mapped after freeing it";
    }
}

#endif

// On every system a block of any size comes back writable and goes without complaint.
TEST(LargeBlocks, BlocksOfEverySizeCanBeUsedAndFreed)
{
    for (const size_t bytes : {size_t(0), size_t(1), largeBlockBytes - 1, largeBlockBytes, largeBlockBytes * 3 + 7}) {
        void* block = AllocateBlock(bytes);
        ASSERT_NE(block, nullptr) << bytes << " bytes";
        if (bytes)
            std::memset(block, 0xab, bytes);
        FreeBlock(block, bytes);
    }
}

} // namespace
} // namespace minaura
