#include "AllocationWatch.h"
#include "WatchedThread.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

using namespace marvokin::rtwatch;

namespace
{
// Results go through this, so the compiler cannot drop an allocation as unused.
void* volatile sink = nullptr;

long Counts::*const allocationsCount = &Counts::allocations;
long Counts::*const deallocationsCount = &Counts::deallocations;
long Counts::*const locksCount = &Counts::locks;
} // namespace

// The watch must see what it is meant to catch, or a clean result would prove nothing: each
// probe does one kind of forbidden call on the watched thread.
TEST (WatchSelfCheck, SeesEveryKindOfCallOnTheWatchedThread)
{
    const struct
    {
        const char* name;
        long Counts::*counter;
        std::function<void()> probe;
    } probes[] {
        { "operator new", allocationsCount,
          []
          {
              sink = ::operator new (24);
              ::operator delete (sink);
          } },
        { "operator delete", deallocationsCount,
          []
          {
              sink = ::operator new (24);
              ::operator delete (sink);
          } },
        { "operator new[]", allocationsCount,
          []
          {
              sink = ::operator new[] (24);
              ::operator delete[] (sink);
          } },
        { "nothrow new", allocationsCount,
          []
          {
              sink = ::operator new (24, std::nothrow);
              ::operator delete (sink);
          } },
        { "aligned new", allocationsCount,
          []
          {
              sink = ::operator new (24, std::align_val_t (64));
              ::operator delete (sink, std::align_val_t (64));
          } },
        { "sized delete", deallocationsCount,
          []
          {
              sink = ::operator new (24);
              ::operator delete (sink, (std::size_t) 24);
          } },
        { "malloc", allocationsCount,
          []
          {
              sink = std::malloc (24);
              std::free (sink);
          } },
        { "free", deallocationsCount,
          []
          {
              sink = std::malloc (24);
              std::free (sink);
          } },
        { "calloc", allocationsCount,
          []
          {
              sink = std::calloc (3, 8);
              std::free (sink);
          } },
        { "realloc", allocationsCount,
          []
          {
              sink = std::realloc (nullptr, 24);
              std::free (sink);
          } },
        { "aligned_alloc", allocationsCount,
          []
          {
              sink = std::aligned_alloc (64, 64);
              std::free (sink);
          } },
        { "posix_memalign", allocationsCount,
          []
          {
              void* p = nullptr;
              if (posix_memalign (&p, 64, 64) == 0)
                  sink = p;
              std::free (p);
          } },
        { "std::vector", allocationsCount,
          []
          {
              std::vector<float> v (100);
              sink = v.data();
          } },
        { "juce::String", allocationsCount,
          []
          {
              juce::String s ("a text longer than any small-string buffer");
              sink = (void*) s.toRawUTF8();
          } },
        { "std::mutex", locksCount,
          []
          {
              static std::mutex m;
              std::lock_guard lock (m);
          } },
        { "juce::CriticalSection", locksCount,
          []
          {
              static juce::CriticalSection cs;
              const juce::ScopedLock lock (cs);
          } },
        { "std::shared_mutex", locksCount,
          []
          {
              static std::shared_mutex m;
              std::shared_lock lock (m);
          } },
        { "condition variable", locksCount,
          []
          {
              static std::mutex m;
              static std::condition_variable cv;
              std::unique_lock lock (m);
              cv.wait_for (lock, std::chrono::microseconds (1));
          } },
    };

    WatchedThread thread;
    for (const auto& p : probes)
    {
        SCOPED_TRACE (p.name);
        resetCounts();
        thread.run (p.probe);
        EXPECT_GT (counts().*p.counter, 0);
    }
}

TEST (WatchSelfCheck, IgnoresThreadsThatAreNotWatched)
{
    WatchedThread thread; // exists, but runs nothing while the main thread allocates and locks
    resetCounts();
    std::vector<int> v (1000);
    sink = v.data();
    static std::mutex m;
    {
        std::lock_guard lock (m);
    }
    EXPECT_EQ (counts().total(), 0);
}
