// libFuzzer target: arbitrary bytes into setStateInformation. Run by scripts/fuzz-state.
//
// Each input is restored twice into an instance that starts from the same saved state: once as
// it is (any bytes a host might hand over) and once wrapped in a correct chunk header, so that the
// fuzzer also reaches the XML and the tree behind the header. After each restore:
//   - every parameter holds a finite value inside its range;
//   - the next save is a well-formed chunk whose children carry the parameters' current values;
//   - that save, restored into a second instance, gives the same nine values and width, and saves
//     again to the same bytes (nothing of a project is lost on the way through a host).
// Any failure aborts, which libFuzzer reports as a crash with the input that caused it.

#include "ProcessorState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace processorstate;

namespace
{

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "state fuzz: %s\n", what.c_str());
    std::abort();
}

struct Instances
{
    Instances()
    {
        setUserState (subject);
        baseline = save (subject);
    }

    MarvokinProcessor subject;
    MarvokinProcessor copy;
    juce::MemoryBlock baseline;
};

Instances& instances()
{
    static auto* i = new Instances(); // never destroyed: JUCE may already be shut down at exit
    return *i;
}

void check (MarvokinProcessor& subject, MarvokinProcessor& copy)
{
    for (auto* parameter : subject.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = subject.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail (ranged->paramID.toStdString() + " out of range: " + std::to_string (value));
    }

    const auto chunk = save (subject);
    const auto root = statechunk::parse (chunk);
    if (root == nullptr)
        fail ("save is not well-formed: " + statechunk::formatProblem (chunk).toStdString());

    const auto state = snapshot (subject);
    for (const auto& [id, value] : state.values)
    {
        const auto* child = statechunk::childFor (*root, id);
        if (child == nullptr || ! child->hasAttribute ("value") || (float) child->getDoubleAttribute ("value") != value)
            fail ("saved child of " + id + " does not carry " + std::to_string (value));
    }

    restore (copy, chunk);
    if (! (snapshot (copy) == state))
        fail ("restoring the save changed the state: " + describe (state) + " -> " + describe (snapshot (copy)));
    if (save (copy) != chunk)
        fail ("saving the restored save gave other bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInit);
    instances();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max() - 16)
        return 0;

    auto& in = instances();

    restore (in.subject, in.baseline);
    in.subject.setStateInformation (data, (int) size);
    check (in.subject, in.copy);

    restore (in.subject, in.baseline);
    restore (in.subject, statechunk::wrap (data, size));
    check (in.subject, in.copy);
    return 0;
}
