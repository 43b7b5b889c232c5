#pragma once

#include <cstddef>

// Large buffers written once from end to end (a file's text, per-line tables of a long text)
// take their memory one 4 KB page fault at a time; on a virtual machine each fault costs tens
// of microseconds, which over tens of megabytes outweighs the work done in the buffer. Huge
// pages asked for before the first write take one fault per 2 MB instead.
namespace HugePages {

// The size of one huge page, and the alignment a buffer needs for all of it to use them.
inline constexpr std::size_t size = std::size_t(2) << 20;

// Asks for huge pages over the whole 2 MB blocks inside [start, start + length); the parts
// outside them, and a buffer too small to hold one, keep ordinary pages. Only a hint: where the
// system gives none, nothing changes.
void advise(void *start, std::size_t length);

// From this size on, the part of a huge page that a buffer filled only in part leaves unused is
// little beside what it uses.
inline constexpr std::size_t worthForPartialFill = 8 * size;

// Room for `length` bytes, nothing in it initialised: from `from` bytes on, aligned to a huge
// page, a whole number of them, and advised, so that every 2 MB of it takes one fault; below
// that, ordinary memory. A buffer that may be filled only in part keeps the default; one that
// is filled whole may ask from `size` on. Freed by `release` with the same length and `from`.
// Throws std::bad_alloc.
void *allocate(std::size_t length, std::size_t from = worthForPartialFill);
void release(void *buffer, std::size_t length, std::size_t from = worthForPartialFill);

} // namespace HugePages
