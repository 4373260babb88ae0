#include "AllocationWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <pthread.h>

// The allocator and locking functions are replaced right here, in the test executable, so the
// dynamic linker binds every library's calls to them. Each one notes the call when it comes
// from a watched thread and forwards to glibc's own implementation: the allocator through the
// __libc_* entry points, the pthread functions through the next definition in lookup order.

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);
}

namespace
{

// Constant-initialised and trivially destructible, so reading it never allocates.
thread_local bool watched = false;

std::atomic<long> allocations { 0 };
std::atomic<long> deallocations { 0 };
std::atomic<long> locks { 0 };

using marvokin::rtwatch::RecordedCall;

std::atomic<bool> recording { false };
std::atomic<int> numRecorded { 0 };
RecordedCall recorded[marvokin::rtwatch::maxRecordedCalls];

// Unwinding may itself allocate or lock: the thread is not watched meanwhile.
void record (RecordedCall::Kind kind) noexcept
{
    const int index = numRecorded.fetch_add (1, std::memory_order_relaxed);
    if (index >= marvokin::rtwatch::maxRecordedCalls)
        return;
    watched = false;
    auto& call = recorded[index];
    call.kind = kind;
    call.numFrames = backtrace (call.frames, RecordedCall::maxFrames);
    watched = true;
}

inline void note (std::atomic<long>& counter) noexcept
{
    if (watched)
    {
        counter.fetch_add (1, std::memory_order_relaxed);
        if (recording.load (std::memory_order_relaxed))
            record (&counter == &locks               ? RecordedCall::Kind::lock
                        : &counter == &deallocations ? RecordedCall::Kind::deallocation
                                                     : RecordedCall::Kind::allocation);
    }
}

void* allocate (size_t size) noexcept
{
    note (allocations);
    return __libc_malloc (size == 0 ? 1 : size);
}

void* allocateAligned (size_t size, size_t alignment) noexcept
{
    note (allocations);
    return __libc_memalign (alignment, size == 0 ? 1 : size);
}

void* allocateOrThrow (size_t size)
{
    if (auto* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned (size, (size_t) alignment))
        return p;
    throw std::bad_alloc();
}

// Freeing a null pointer touches no allocator state (JUCE's buffers do it in their destructors
// when they own no memory), so only real deallocations count.
void release (void* p) noexcept
{
    if (p != nullptr)
        note (deallocations);
    __libc_free (p);
}

// The real pthread function `name` (optionally of a given symbol version), looked up once.
template <typename Function>
Function real (std::atomic<void*>& cache, const char* name, const char* version = nullptr) noexcept
{
    void* f = cache.load (std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name);
        if (f == nullptr)
            std::abort();
        cache.store (f, std::memory_order_relaxed);
    }
    return reinterpret_cast<Function> (f);
}

#define MARVOKIN_FORWARD_LOCK(name, version, signature, ...)                                                           \
    {                                                                                                                  \
        note (locks);                                                                                                  \
        static std::atomic<void*> cache { nullptr };                                                                   \
        return real<signature> (cache, #name, version) (__VA_ARGS__);                                                  \
    }

} // namespace

//==============================================================================
extern "C"
{
    void* malloc (size_t size)
    {
        return allocate (size);
    }
    void* calloc (size_t count, size_t size)
    {
        note (allocations);
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, size_t size)
    {
        note (allocations);
        return __libc_realloc (p, size);
    }
    void free (void* p)
    {
        release (p);
    }
    void* memalign (size_t alignment, size_t size)
    {
        return allocateAligned (size, alignment);
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        return allocateAligned (size, alignment);
    }
    void* valloc (size_t size)
    {
        note (allocations);
        return __libc_valloc (size);
    }
    void* pvalloc (size_t size)
    {
        note (allocations);
        return __libc_pvalloc (size);
    }
    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        auto* p = allocateAligned (size, alignment);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }

    int pthread_mutex_lock (pthread_mutex_t* m) MARVOKIN_FORWARD_LOCK (pthread_mutex_lock, nullptr,
                                                                       int (*) (pthread_mutex_t*),
                                                                       m) int pthread_mutex_trylock (pthread_mutex_t* m)
        MARVOKIN_FORWARD_LOCK (pthread_mutex_trylock, nullptr, int (*) (pthread_mutex_t*),
                               m) int pthread_mutex_unlock (pthread_mutex_t* m)
            MARVOKIN_FORWARD_LOCK (pthread_mutex_unlock, nullptr, int (*) (pthread_mutex_t*),
                                   m) int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)
                MARVOKIN_FORWARD_LOCK (pthread_mutex_timedlock, nullptr, int (*) (pthread_mutex_t*, const timespec*), m,
                                       t) int pthread_rwlock_rdlock (pthread_rwlock_t* l)
                    MARVOKIN_FORWARD_LOCK (pthread_rwlock_rdlock, nullptr, int (*) (pthread_rwlock_t*),
                                           l) int pthread_rwlock_wrlock (pthread_rwlock_t* l)
                        MARVOKIN_FORWARD_LOCK (pthread_rwlock_wrlock, nullptr, int (*) (pthread_rwlock_t*),
                                               l) int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
                            MARVOKIN_FORWARD_LOCK (pthread_rwlock_tryrdlock, nullptr, int (*) (pthread_rwlock_t*),
                                                   l) int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
                                MARVOKIN_FORWARD_LOCK (pthread_rwlock_trywrlock, nullptr, int (*) (pthread_rwlock_t*),
                                                       l) int pthread_rwlock_unlock (pthread_rwlock_t* l)
                                    MARVOKIN_FORWARD_LOCK (pthread_rwlock_unlock, nullptr, int (*) (pthread_rwlock_t*),
                                                           l)
        // glibc keeps an old condition-variable ABI under the same names; forward to the current one.
        int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
            MARVOKIN_FORWARD_LOCK (pthread_cond_wait, "GLIBC_2.3.2", int (*) (pthread_cond_t*, pthread_mutex_t*), c,
                                   m) int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m,
                                                                  const timespec* t)
                MARVOKIN_FORWARD_LOCK (pthread_cond_timedwait, "GLIBC_2.3.2",
                                       int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*), c, m,
                                       t) int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m,
                                                                      clockid_t clock, const timespec* t)
                    MARVOKIN_FORWARD_LOCK (pthread_cond_clockwait, nullptr,
                                           int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*), c,
                                           m, clock, t)
}

//==============================================================================
void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, (size_t) alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, (size_t) alignment);
}

void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}

//==============================================================================
namespace marvokin::rtwatch
{

Counts counts() noexcept
{
    return { allocations.load(), deallocations.load(), locks.load() };
}

void resetCounts() noexcept
{
    allocations = 0;
    deallocations = 0;
    locks = 0;
}

void startRecording() noexcept
{
    // The first unwind loads the unwinder: do it here, not on a watched thread.
    void* frames[1];
    backtrace (frames, 1);
    numRecorded = 0;
    recording = true;
}

std::vector<RecordedCall> stopRecording()
{
    recording = false;
    const int count = std::min (numRecorded.load(), maxRecordedCalls);
    return { recorded, recorded + count };
}

// The fences keep the compiler from moving the flag across the watched calls.
ScopedWatch::ScopedWatch() noexcept
{
    std::atomic_signal_fence (std::memory_order_seq_cst);
    watched = true;
    std::atomic_signal_fence (std::memory_order_seq_cst);
}

ScopedWatch::~ScopedWatch()
{
    std::atomic_signal_fence (std::memory_order_seq_cst);
    watched = false;
    std::atomic_signal_fence (std::memory_order_seq_cst);
}

} // namespace marvokin::rtwatch
