#pragma once

#include <vector>

namespace marvokin::rtwatch
{

/** Calls made on watched threads to the global allocation functions (every form of operator
    new and delete, malloc, calloc, realloc, free and the aligned allocators) and to the pthread
    locking functions (mutex lock, trylock and unlock, rwlock locks, condition-variable waits).
    The functions are replaced in the test executable itself, so they see calls from the
    plug-in's code and from every library it uses. */
struct Counts
{
    long allocations = 0;
    long deallocations = 0;
    long locks = 0;

    long total() const noexcept { return allocations + deallocations + locks; }
};

/** The counts since the last reset, summed over all watched threads. */
Counts counts() noexcept;

void resetCounts() noexcept;

/** Where counted calls come from: while recording is on, each counted call also keeps the first
    frames of its call stack (the first maxRecordedCalls calls are kept). */
struct RecordedCall
{
    enum class Kind
    {
        allocation,
        deallocation,
        lock
    };
    static constexpr int maxFrames = 12;

    Kind kind = Kind::lock;
    int numFrames = 0;
    void* frames[maxFrames] {};
};

// Enough for every lock of the whole-audio-thread test (about 55 a block over 600 blocks), whose
// check that the wrapper locks once a block needs them all.
constexpr int maxRecordedCalls = 1 << 17;

/** Starts keeping the call stacks of counted calls, dropping those kept so far. */
void startRecording() noexcept;

/** Stops keeping call stacks and gives those kept. */
std::vector<RecordedCall> stopRecording();

/** Watches the calling thread while it lives. Not nestable. */
class ScopedWatch
{
public:
    ScopedWatch() noexcept;
    ~ScopedWatch();

    ScopedWatch (const ScopedWatch&) = delete;
    ScopedWatch& operator= (const ScopedWatch&) = delete;
};

} // namespace marvokin::rtwatch
