#pragma once

#include "PluginProcessor.h"
#include "SetParameter.h"
#include "StateChunk.h"

#include <map>
#include <ostream>
#include <string>

// What a saved state is made of, read from a live processor: the nine parameter values and the
// stored editor width.
namespace processorstate
{

inline const juce::Identifier editorWidth { "editorWidth" };

struct Snapshot
{
    std::map<std::string, float> values; // parameter ID -> value in its own units
    juce::var width;                     // void when the tree has no "editorWidth"

    bool operator== (const Snapshot& other) const
    {
        return values == other.values && width.toString() == other.width.toString()
            && width.isVoid() == other.width.isVoid();
    }
};

inline Snapshot snapshot (MarvokinProcessor& p)
{
    Snapshot s;
    for (const auto* id : statechunk::idsByName)
        s.values[id] = p.apvts.getRawParameterValue (id)->load();
    s.width = p.apvts.state.getProperty (editorWidth);
    return s;
}

inline std::string describe (const Snapshot& s)
{
    std::string text;
    for (const auto& [id, value] : s.values)
        text += id + "=" + juce::String (value).toStdString() + " ";
    return text + "editorWidth=" + (s.width.isVoid() ? "(none)" : s.width.toString().toStdString());
}

inline void PrintTo (const Snapshot& s, std::ostream* os)
{
    *os << describe (s);
}

using marvokin::testsupport::setParameter;

/** Values that differ from every default, and a stored width: a state a user would make. */
inline void setUserState (MarvokinProcessor& p)
{
    setParameter (p.apvts, "drive_db", 3.5f);
    setParameter (p.apvts, "threshold_steps", 64.0f);
    setParameter (p.apvts, "curve", 2.0f);
    setParameter (p.apvts, "oversampling", 1.0f);
    setParameter (p.apvts, "output_db", -1.5f);
    setParameter (p.apvts, "mono_low", 0.5f);
    setParameter (p.apvts, "mix", 75.0f);
    setParameter (p.apvts, "delta", 1.0f);
    setParameter (p.apvts, "bypass", 1.0f);
    setParameter (p.apvts, "guard", 1.0f);
    setParameter (p.apvts, "true_peak", 1.0f);
    setParameter (p.apvts, "stereo_mode", 2.0f);
    setParameter (p.apvts, "side_drive_db", -4.5f);
    p.updateSession ([] (marvokin::SessionState& session) { session.editorWidth = 700; });
}

inline juce::MemoryBlock save (MarvokinProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

inline void restore (MarvokinProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

} // namespace processorstate
