/*
 * Replaces the C allocator entry points and every global operator new and delete. Each call first
 * goes through note() and is then forwarded to glibc's __libc_ functions, which keeps it from
 * recursing into these replacements. Counting is per thread: begin and end flip a thread_local
 * flag, while the tally is one shared atomic that begin resets. heapCallsOnOwnThread runs the
 * optional warm-up uncounted and then the counted work on a new thread. Anything that thread
 * creates lazily on first use is therefore made before counting starts.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Only the thread that called begin() counts. Calls from other threads pass through note() but are
// ignored.
thread_local bool counting = false;
std::atomic<long> calls { 0 };
bool trapOnFirst = false; // PARLOTRON_ALLOCATION_TRAP=1 stops in the debugger at the first counted call

inline void note() noexcept
{
    if (counting)
    {
        // Relaxed order is enough because only the final total is read, after end() or a thread
        // join.
        calls.fetch_add (1, std::memory_order_relaxed);
        if (trapOnFirst)
            __builtin_trap();
    }
}
} // namespace

namespace AllocationCounter
{
void begin() noexcept
{
    calls.store (0);
    // Whether the variable is set, not its value, enables the trap. It is read again on each
    // begin().
    trapOnFirst = std::getenv ("PARLOTRON_ALLOCATION_TRAP") != nullptr;
    counting = true;
}

long end() noexcept
{
    counting = false;
    return calls.load();
}

long heapCallsOnOwnThread (const std::function<void()>& counted, const std::function<void()>& warmUp)
{
    // Written by reference from the thread below.
    long heapCalls = -1;
    std::thread audioThread ([&]
                             {
        if (warmUp)
            warmUp();
        begin();
        counted();
        heapCalls = end(); });
    // The join makes the thread's write to heapCalls visible here before it is returned.
    audioThread.join();
    return heapCalls;
}
} // namespace AllocationCounter

extern "C"
{
void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* ptr, size_t size)
{
    note();
    return __libc_realloc (ptr, size);
}

void free (void* ptr)
{
    // Freeing null does nothing and is not counted, so only real releases add to the tally.
    if (ptr != nullptr)
        note();
    __libc_free (ptr);
}

void* memalign (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    note();
    // aligned_alloc goes through the same glibc memalign as memalign.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    note();
    *result = __libc_memalign (alignment, size);
    // posix_memalign reports failure through its return value and never sets errno.
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}

namespace
{
void* allocate (size_t size)
{
    note();
    // A zero-byte new must still return a distinct non-null pointer, so one byte is requested.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    note();
    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* ptr) noexcept
{
    if (ptr != nullptr)
        note();
    __libc_free (ptr);
}
} // namespace

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
// The nothrow forms turn bad_alloc into nullptr. They count exactly as the throwing forms do.
void* operator new (size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
// The sized and aligned deletes ignore the size and alignment, since __libc_free needs only the
// pointer.
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
