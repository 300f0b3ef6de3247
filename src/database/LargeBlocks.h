// Memory for the database's large arrays: the samples, their index, the bytes of data.txt. Loading
// a big file is bound by touching fresh memory page by page, so blocks of a few megabytes and more
// are asked to be backed by huge pages where the system offers them; smaller ones come from the
// ordinary heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace minaura {

// Blocks at least this large go to AllocateLarge.
constexpr size_t largeBlockBytes = size_t(4) << 20;

// A block of at least `bytes` bytes, or null when there is no memory for it.
void* AllocateLarge(size_t bytes);
// Returns a block from AllocateLarge; `bytes` is the size it was asked for.
void FreeLarge(void* block, size_t bytes);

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
        const size_t bytes = count * sizeof(T);
        if (bytes < largeBlockBytes)
            return std::allocator<T>().allocate(count);
        void* block = AllocateLarge(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* block, size_t count) noexcept
    {
        if (count * sizeof(T) < largeBlockBytes)
            std::allocator<T>().deallocate(block, count);
        else
            FreeLarge(block, count * sizeof(T));
    }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace minaura
