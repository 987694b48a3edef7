/*
 * Counts, per thread, the heap allocations and mutex locks made while at least one RealtimeGuard
 * is alive on that thread. Each guard snapshots the thread's counters when built and reports the
 * difference, and a depth counter lets guards nest without stopping the count. Without a
 * sanitizer, malloc, calloc, realloc, the aligned allocators and every operator new and delete are
 * replaced so they note an allocation and then call glibc's internal entry points. Under
 * AddressSanitizer or ThreadSanitizer a sanitizer malloc hook does the counting instead.
 * pthread_mutex_lock and trylock are interposed unless ThreadSanitizer is active.
 */
#include "AllocationGuard.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// Under a sanitizer the sanitizer's own allocator must stay in charge (it checks every
// block), so allocations are counted through its hooks instead of by replacing malloc.
// ThreadSanitizer also watches the mutex functions itself, so locks are counted only
// without it.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define DRVL_SANITIZED_ALLOCATOR 1
 #endif
 #if __has_feature (thread_sanitizer)
  #define DRVL_SANITIZED_LOCKS 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define DRVL_SANITIZED_ALLOCATOR 1
#endif
#if defined (__SANITIZE_THREAD__)
 #define DRVL_SANITIZED_LOCKS 1
#endif

#if DRVL_SANITIZED_ALLOCATOR
 #include <sanitizer/allocator_interface.h>
#endif

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
    // thread_local, so one thread's counts never include another's; a guardDepth above 0 means a
    // guard is alive on this thread.
    thread_local int guardDepth = 0;
    thread_local int allocationCount = 0;
    thread_local int lockCount = 0;

    // Out of line, so that a debugger can stop on a guarded allocation.
    __attribute__ ((noinline)) void guardedAllocation() noexcept { ++allocationCount; }

    inline void noteAllocation() noexcept
    {
        if (guardDepth > 0)
            guardedAllocation();
    }
}

// allocations() and locks() subtract the snapshot, so each guard sees only what happened after it
// was built, including inside nested guards.
RealtimeGuard::RealtimeGuard() : allocationsAtStart (allocationCount), locksAtStart (lockCount) { ++guardDepth; }
RealtimeGuard::~RealtimeGuard() { --guardDepth; }
int RealtimeGuard::allocations() const { return allocationCount - allocationsAtStart; }
int RealtimeGuard::locks() const { return lockCount - locksAtStart; }

#if DRVL_SANITIZED_ALLOCATOR
namespace
{
    void countAllocation (const volatile void*, size_t) { noteAllocation(); }
    void ignoreFree (const volatile void*) {}
    // Installed during static initialisation. The free hook does nothing, since only allocations
    // are counted.
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreFree);
}
#else
extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    // Calls the __libc_ entry point directly, because calling malloc would re-enter this
    // replacement.
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

// Freeing is never counted.
void free (void* p)
{
    __libc_free (p);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

}
#endif

#if ! DRVL_SANITIZED_LOCKS
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    // Resolved once. RTLD_NEXT finds the next definition in lookup order, which is the function
    // this one wraps.
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (guardDepth > 0)
        ++lockCount;
    return real (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    if (guardDepth > 0)
        ++lockCount;
    return real (m);
}
}

#endif

#if ! DRVL_SANITIZED_ALLOCATOR
// operator new goes through malloc above; these replacements make sure of it.
void* operator new (size_t size)
{
    // A size of 0 becomes 1, so operator new still returns a distinct non-null pointer.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t a)
{
    void* p = nullptr;
    if (posix_memalign (&p, (size_t) a, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
void* operator new[] (size_t size, std::align_val_t a) { return operator new (size, a); }
// Every delete goes through free, matching the malloc and posix_memalign calls used by the
// operator new forms above.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { free (p); }
#endif
