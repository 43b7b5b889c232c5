/*
 * Requests huge pages for large buffers, through madvise on existing memory or through an aligned
 * allocation.
 */
#include "Platform/HugePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace HugePages {

void advise(void *start, std::size_t length)
{
    constexpr auto hugePage = std::uintptr_t(size);
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    // The start is rounded up and the end down: 4 MB starting at 3 MB advises only 4 MB to 6 MB.
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + length) & ~(hugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

void *allocate(std::size_t length, std::size_t from)
{
    if (length < std::max(from, size))
        return ::operator new(length);
    // A whole number of huge pages, so that the last one is not left to small pages either.
    const std::size_t rounded = (length + size - 1) / size * size;
    void *buffer = ::operator new(rounded, std::align_val_t(size));
    advise(buffer, rounded);
    return buffer;
}

void release(void *buffer, std::size_t length, std::size_t from)
{
    // Must choose as allocate did, because aligned memory needs the aligned delete; hence the same
    // length and `from`.
    if (length < std::max(from, size))
        ::operator delete(buffer);
    else
        ::operator delete(buffer, std::align_val_t(size));
}

} // namespace HugePages
