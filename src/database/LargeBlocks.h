// Memory for the database's large arrays: the samples, their index, the bytes of data.txt. Loading
// a big file is bound by touching fresh memory page by page, so blocks of a few megabytes and more
// are asked to be backed by huge pages where the system offers them; smaller ones come from the
// ordinary heap.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace minaura {

// Blocks at least this large are mapped from the system on huge pages where it has them (Linux);
// smaller ones, and all blocks elsewhere, come from the ordinary heap.
constexpr size_t largeBlockBytes = size_t(4) << 20;

// A block of `bytes` bytes from the heap, or from the system on huge pages when it is large; null
// when there is no memory for it.
void* AllocateBlock(size_t bytes);
// Returns a block from AllocateBlock; `bytes` is the size it was asked for.
void FreeBlock(void* block, size_t bytes);

// A standard allocator whose arrays come from AllocateBlock, so the large ones get huge pages.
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

// Bytes in one block: a file read whole and parsed in place, or a file's text being composed.
// Grown without zero-filling, since every byte is written before it is read. A copy copies the bytes.
class ByteBlock {
public:
    ByteBlock() = default;
    ByteBlock(const ByteBlock& other) { *this = other; }
    ByteBlock(ByteBlock&& other) noexcept { Swap(other); }
    ByteBlock& operator=(const ByteBlock& other)
    {
        if (this != &other) {
            size = 0;
            if (!Reserve(other.size))
                throw std::bad_alloc();
            if (other.size)
                std::memcpy(data, other.data, other.size);
            size = other.size;
        }
        return *this;
    }
    ByteBlock& operator=(ByteBlock&& other) noexcept
    {
        ByteBlock gone(std::move(*this));
        Swap(other);
        return *this;
    }
    ~ByteBlock() { Release(); }

    void Swap(ByteBlock& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(capacity, other.capacity);
        std::swap(size, other.size);
    }

    char* Data() const { return data; }
    size_t Capacity() const { return capacity; }
    std::string_view View() const { return {data, size}; }

    // False when there is no memory for `bytes`; the bytes held stay.
    bool Reserve(size_t bytes)
    {
        if (bytes <= capacity)
            return true;
        char* grown = static_cast<char*>(AllocateBlock(bytes));
        if (!grown)
            return false;
        if (size)
            std::memcpy(grown, data, size);
        Release();
        data = grown;
        capacity = bytes;
        return true;
    }

    size_t size = 0;

private:
    char* data = nullptr;
    size_t capacity = 0;

    void Release()
    {
        FreeBlock(data, capacity);
        data = nullptr;
        capacity = 0;
    }
};

} // namespace minaura
