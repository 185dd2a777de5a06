#pragma once

// Counts heap calls (operator new/delete and the C allocator) made by the calling thread
// between begin() and end(). The global allocation functions of this executable are replaced.
namespace AllocationCounter
{
void begin() noexcept;
long end() noexcept; // allocations and frees seen since begin()
} // namespace AllocationCounter
