// Memory for the database's large arrays: the samples, their index, the bytes of data.txt. Loading
// a big file is bound by touching fresh memory page by page, so blocks of a few megabytes and more
// are asked to be backed by huge pages where the system offers them; smaller ones come from the
// ordinary heap.
#pragma once

#include <cstddef>
#include <new>

namespace minaura {

// Blocks at least this large go to AllocateLarge.
constexpr size_t largeBlockBytes = size_t(4) << 20;

// A block of `bytes` bytes from the heap, or from the system on huge pages when it is large; null
// when there is no memory for it.
void* AllocateBlock(size_t bytes);
// Returns a block from AllocateBlock; `bytes` is the size it was asked for.
void FreeBlock(void* block, size_t bytes);

// A standard allocator that sends large arrays to AllocateLarge.
template <class T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void* block = AllocateBlock(count * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* block, size_t count) noexcept { FreeBlock(block, count * sizeof(T)); }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace minaura
