// The preset name and the A/B slots live in the state tree: restored with the project, and an
// A/B switch reaches the host as one gesture that leaves the editor's width alone.
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "SetParameter.h"
#include "state/FactoryPresets.h"
#include "state/PresetSession.h"

#include "HostLog.h"

#include <gtest/gtest.h>

using marvokin::PresetSession;
using marvokin::PresetValues;
using marvokin::testsupport::setParameter;

namespace
{

using marvokin::testsupport::HostLog;

float raw (MarvokinProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

} // namespace

TEST (PresetSession, TheNameAndSlotsComeBackWithTheProject)
{
    MarvokinProcessor first;
    const auto& glue = *marvokin::findFactoryPreset ("808 GLUE");
    glue.values.applyTo (first.apvts, false);
    PresetSession (first).presetApplied (glue.name, glue.values);
    PresetSession (first).switchSlots(); // B starts as a copy of A
    setParameter (first.apvts, "drive_db", 2.5f);

    juce::MemoryBlock chunk;
    first.getStateInformation (chunk);
    MarvokinProcessor second;
    second.setStateInformation (chunk.getData(), (int) chunk.getSize());

    const auto session = PresetSession (second).describe();
    EXPECT_EQ (session["name"].toString(), "808 GLUE");
    EXPECT_EQ (session["ab"].toString(), "B");
    EXPECT_DOUBLE_EQ ((double) session["values"]["mono_low"], 0.67f);

    // Back to A: the slot saved in the project, with its 6 dB of drive.
    PresetSession (second).switchSlots();
    EXPECT_EQ (raw (second, "drive_db"), 6.0f);
}

TEST (PresetSession, SwitchingIsOneGestureAndKeepsTheWidth)
{
    MarvokinProcessor processor;
    processor.updateSession ([] (marvokin::SessionState& session) { session.editorWidth = 777; });
    setParameter (processor.apvts, "drive_db", 4.0f);
    setParameter (processor.apvts, "curve", 1.0f);
    PresetSession (processor).presetApplied ("Mine", PresetValues::capture (processor.apvts));

    PresetSession (processor).switchSlots(); // to B, a copy of A
    setParameter (processor.apvts, "drive_db", 10.0f);
    setParameter (processor.apvts, "bypass", 1.0f);

    HostLog log (processor);
    const auto session = PresetSession (processor).switchSlots(); // back to A
    EXPECT_EQ (session["ab"].toString(), "A");
    EXPECT_EQ (raw (processor, "drive_db"), 4.0f);
    EXPECT_EQ (raw (processor, "curve"), 1.0f);
    EXPECT_EQ (raw (processor, "bypass"), 0.0f);
    EXPECT_EQ (processor.session().editorWidth, 777);

    EXPECT_EQ (marvokin::testsupport::oneGestureFault (log.events, (int) std::size (marvokin::paramIds::all)), "");
    EXPECT_TRUE (log.events.contains ("set drive_db"));
    EXPECT_TRUE (log.events.contains ("set bypass"));

    // Copy A to B, switch: the same settings.
    PresetSession (processor).copyToOtherSlot();
    PresetSession (processor).switchSlots();
    EXPECT_EQ (raw (processor, "drive_db"), 4.0f);
    EXPECT_EQ (PresetSession (processor).describe()["name"].toString(), "Mine");
}
