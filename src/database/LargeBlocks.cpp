// Large blocks from the system: on Linux mapped on 2 MiB boundaries and marked for transparent huge
// pages, so a 50 MB array costs a few dozen page faults instead of twelve thousand; elsewhere the
// ordinary heap.
#include "database/LargeBlocks.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace minaura {

#if defined(__linux__)

namespace {

constexpr size_t hugePage = size_t(2) << 20;

size_t RoundUp(size_t bytes)
{
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}

void* AllocateLarge(size_t bytes)
{
    if (bytes > size_t(-1) - 2 * hugePage)
        return nullptr;
    const size_t size = RoundUp(bytes);
    // One huge page more than needed, so an aligned start lies inside; the rest goes back at once.
    const size_t mapped = size + hugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + hugePage - 1) & ~uintptr_t(hugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + mapped;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block works the same, page by page.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

} // namespace

void* AllocateBlock(size_t bytes)
{
    return bytes < largeBlockBytes ? std::malloc(bytes ? bytes : 1) : AllocateLarge(bytes);
}

void FreeBlock(void* block, size_t bytes)
{
    if (bytes < largeBlockBytes)
        std::free(block);
    else if (block)
        munmap(block, RoundUp(bytes));
}

#else

void* AllocateBlock(size_t bytes)
{
    return std::malloc(bytes ? bytes : 1);
}

void FreeBlock(void* block, size_t)
{
    std::free(block);
}

#endif

} // namespace minaura
