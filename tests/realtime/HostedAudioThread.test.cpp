// The whole audio thread of a host, not processBlock alone: the built VST3 bundle loaded through
// JUCE's VST3 hosting, its editor open on the page, and the host's automation moving every
// parameter on the audio thread, block after block. On that thread nothing may allocate; the
// locks that remain are listed with where they come from.
#include "AllocationWatch.h"
#include "Screen.h"
#include "TestHost.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

using namespace marvokin::rtwatch;

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr int kBlocks = 600; // 3.2 s of audio, in real time
constexpr int kWarmUpBlocks = 8;
constexpr int pageColours = 8;

using marvokin::e2e::runUntil;

/** A host's audio thread: before each block the host's automation sets a new value on every
    parameter (as a host playing back automation lanes does), then the block runs. Watched from
    its first block to its last. */
class AutomatedAudioThread
{
public:
    explicit AutomatedAudioThread (juce::AudioPluginInstance& pluginToUse) :
        plugin (pluginToUse),
        parameters (plugin.getParameters()),
        thread ([this] { run(); })
    {
    }

    ~AutomatedAudioThread() { thread.join(); }

    bool finished() const { return done; }
    bool outputFinite() const { return finite; }

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, kBlockSize);
        juce::MidiBuffer midi;
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const auto period = std::chrono::microseconds ((long) (1.0e6 * kBlockSize / kRate));
        auto due = std::chrono::steady_clock::now();
        // The first blocks, unwatched, as a host's audio thread has run before playback starts:
        // the first parameter change on a thread makes glibc allocate the plug-in's thread-local
        // storage for it, once.
        for (int block = -kWarmUpBlocks; block < kBlocks; ++block)
        {
            std::optional<ScopedWatch> watch;
            if (block >= 0)
                watch.emplace();
            for (int p = 0; p < parameters.size(); ++p)
                parameters[p]->setValue (0.5f + 0.5f * std::sin (0.01f * (float) block + (float) p));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlockSize; ++i)
                    audio.setSample (c, i, 0.8f * noise (rng));
            plugin.processBlock (audio, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlockSize; ++i)
                    finite = finite && std::isfinite (audio.getSample (c, i));
            watch.reset();
            due += period;
            std::this_thread::sleep_until (due);
        }
        done = true;
    }

    juce::AudioPluginInstance& plugin;
    const juce::Array<juce::AudioProcessorParameter*>& parameters;
    std::atomic<bool> done { false };
    bool finite = true;
    std::thread thread;
};

/** "function (file)" for each frame, read with addr2line from the file's own symbol table (the
    plug-in's functions are hidden from the dynamic symbol table). */
std::map<void*, juce::String> symbolise (const std::vector<RecordedCall>& calls)
{
    std::set<void*> addresses;
    for (const auto& call : calls)
        addresses.insert (call.frames, call.frames + call.numFrames);

    // Return addresses point after the call: look up the byte before.
    std::map<juce::String, std::vector<std::pair<void*, size_t>>> byFile;
    for (auto* address : addresses)
    {
        Dl_info info {};
        if (dladdr (address, &info) != 0 && info.dli_fname != nullptr)
            byFile[info.dli_fname].emplace_back (address, (size_t) ((char*) address - (char*) info.dli_fbase) - 1);
    }

    std::map<void*, juce::String> names;
    for (auto& [file, frames] : byFile)
    {
        juce::StringArray command { "addr2line", "-f", "-C", "-e", file };
        for (const auto& [address, offset] : frames)
            command.add ("0x" + juce::String::toHexString ((juce::int64) offset));
        juce::ChildProcess addr2line;
        juce::StringArray lines;
        if (addr2line.start (command))
            lines.addLines (addr2line.readAllProcessOutput());
        const auto shortFile = juce::File (file).getFileName();
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const auto function = (int) (2 * i) < lines.size() ? lines[(int) (2 * i)] : juce::String ("??");
            names[frames[i].first] = function.upToFirstOccurrenceOf ("(", false, false) + " (" + shortFile + ")";
        }
    }
    return names;
}

/** A frame of the watch itself or of the function it replaced (the caller is the frame below). */
bool isWatchFrame (const juce::String& name)
{
    if (! name.contains ("marvokin_hosted_realtime_tests"))
        return false;
    for (const auto* prefix :
         { "(anonymous namespace)::", "malloc", "calloc", "realloc", "free", "memalign", "aligned_alloc",
           "posix_memalign", "valloc", "pvalloc", "operator new", "operator delete", "pthread_" })
        if (name.startsWith (prefix))
            return true;
    return false;
}

const char* kindName (RecordedCall::Kind kind)
{
    switch (kind)
    {
        case RecordedCall::Kind::allocation: return "allocation";
        case RecordedCall::Kind::deallocation: return "deallocation";
        case RecordedCall::Kind::lock: return "lock";
    }
    return "?";
}

/** The recorded calls grouped by kind and call stack (without the watch's own frames), most
    frequent first, one line per stack. */
std::vector<std::pair<int, juce::String>> callSites (const std::vector<RecordedCall>& calls)
{
    const auto names = symbolise (calls);
    std::map<juce::String, int> counts;
    for (const auto& call : calls)
    {
        juce::StringArray stack;
        for (int f = 0; f < call.numFrames; ++f)
        {
            const auto it = names.find (call.frames[f]);
            const auto name = it != names.end() ? it->second : juce::String ("??");
            if (stack.isEmpty() && isWatchFrame (name))
                continue;
            stack.add (name);
        }
        ++counts[juce::String (kindName (call.kind)) + ": " + stack.joinIntoString (" <- ")];
    }
    std::vector<std::pair<int, juce::String>> sites;
    for (const auto& [stack, count] : counts)
        sites.emplace_back (count, stack);
    std::sort (sites.begin(), sites.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    return sites;
}

} // namespace

TEST (HostedAudioThread, NeverAllocatesWithTheEditorOpenAndAutomationRunning)
{
    auto plugin = marvokin::testhost::loadPlugin (marvokin::testhost::builtBundle(), kRate, kBlockSize);
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto area = [&] { return editor->getScreenBounds(); };
    ASSERT_TRUE (runUntil (
        [&]
        {
            return marvokin::e2e::screen::countColours (area().getX(), area().getY(), area().getWidth(),
                                                        area().getHeight())
                > pageColours;
        },
        20000))
        << "the page did not appear";

    resetCounts();
    startRecording();
    {
        AutomatedAudioThread audio (*plugin);
        EXPECT_TRUE (runUntil ([&] { return audio.finished(); }, 60000));
        EXPECT_TRUE (audio.outputFinite());
    }
    const auto calls = stopRecording();
    const auto c = counts();

    std::cout << "[ figures  ] " << kBlocks << " blocks of " << kBlockSize
              << " samples, every parameter automated: " << c.allocations << " allocations, " << c.deallocations
              << " deallocations, " << c.locks << " lock calls on the audio thread\n";
    const auto sites = callSites (calls);
    for (const auto& [count, site] : sites)
        std::cout << "[ site     ] " << count << " x " << site << "\n";

    EXPECT_EQ (c.allocations, 0);
    EXPECT_EQ (c.deallocations, 0);
    // The editor learns of the host's changes on its own timer: nothing on the audio thread
    // posts a message to it.
    for (const auto& [count, site] : sites)
        EXPECT_FALSE (site.contains ("AsyncUpdater") || site.contains ("ParameterAttachment")) << site;

    // Inside the plug-in, the locks that remain are JUCE's own, all uncontended while the audio
    // runs: the VST3 wrapper's callback lock around each block, and for each parameter the host
    // changes, the parameter's listener list, the processor's listener list (the wrapper's
    // controller) and the value tree's listener list. Any other lock comes from our code.
    const auto pluginBinary = marvokin::testhost::builtBundle().getFileNameWithoutExtension() + ".so";
    const juce::String perBlockLock = "void juce::JuceVST3Component::processAudio";
    const juce::StringArray juceLocks { perBlockLock,
                                        "juce::AudioProcessorParameter::sendValueChangedMessageToListeners",
                                        "juce::setValueAndNotifyIfChanged",
                                        "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged" };
    long perBlockLocks = 0;
    for (const auto& [count, site] : sites)
    {
        if (! site.startsWith ("lock: "))
            continue;
        // The first frame inside the plug-in's binary.
        for (auto rest = site.fromFirstOccurrenceOf ("lock: ", false, false); rest.isNotEmpty();
             rest = rest.fromFirstOccurrenceOf (" <- ", false, false))
        {
            const auto frame = rest.upToFirstOccurrenceOf (" <- ", false, false);
            if (frame.endsWith ("(" + pluginBinary + ")"))
            {
                const auto function = frame.upToLastOccurrenceOf (" (", false, false);
                const auto known = std::any_of (juceLocks.begin(), juceLocks.end(),
                                                [&] (const auto& name) { return function.startsWith (name); });
                EXPECT_TRUE (known) << "a lock in the plug-in at " << function;
                perBlockLocks += function.startsWith (perBlockLock) ? count : 0;
                break;
            }
        }
    }
    // The positive control: the wrapper locks its callback lock around every block, inside the
    // loaded bundle. A watch that no longer saw the bundle's calls (or the frames that name them)
    // would count nothing above, and pass; it must see this lock, at least once a block.
    ASSERT_LT (calls.size(), (size_t) maxRecordedCalls) << "more calls than the watch keeps";
    EXPECT_GE (perBlockLocks, kBlocks) << "the watch did not see the wrapper's lock around each block";

    editor.reset();
    runUntil ([] { return false; }, 200);
}
