#pragma once

#include "AllocationWatch.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace marvokin::rtwatch
{

/** A thread that stands in for a host's audio thread: it runs one job at a time, handed over by
    the caller, and is watched only while the job runs (the hand-over itself locks). */
class WatchedThread
{
public:
    WatchedThread() :
        worker ([this] { loop(); })
    {
    }

    ~WatchedThread()
    {
        {
            std::lock_guard lock (mutex);
            quit = true;
        }
        wake.notify_all();
        worker.join();
    }

    /** Runs `job` on the watched thread and returns when it has finished. */
    void run (const std::function<void()>& job)
    {
        std::unique_lock lock (mutex);
        pending = &job;
        wake.notify_all();
        wake.wait (lock, [this] { return pending == nullptr; });
    }

private:
    void loop()
    {
        std::unique_lock lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return quit || pending != nullptr; });
            if (quit)
                return;

            lock.unlock();
            {
                const ScopedWatch watch;
                (*pending)();
            }
            lock.lock();

            pending = nullptr;
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    const std::function<void()>* pending = nullptr;
    bool quit = false;
    std::thread worker;

    WatchedThread (const WatchedThread&) = delete;
    WatchedThread& operator= (const WatchedThread&) = delete;
};

} // namespace marvokin::rtwatch
