#pragma once

#include <functional>

// Counts heap calls (operator new/delete and the C allocator) made by the calling thread
// between begin() and end(). The global allocation functions of this executable are replaced.
namespace AllocationCounter
{
void begin() noexcept;
long end() noexcept; // allocations and frees seen since begin()

// Runs warmUp and then counted on a thread of their own, as an audio thread would run them, and
// returns the heap calls that counted made.
long heapCallsOnOwnThread (const std::function<void()>& counted, const std::function<void()>& warmUp = {});
} // namespace AllocationCounter
