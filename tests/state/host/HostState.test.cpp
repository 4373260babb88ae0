#include "StateChunk.h"
#include "TestHost.h"

#include <gtest/gtest.h>

using namespace marvokin::testhost;

// Through the real VST3 host, the plug-in's chunk travels as the component state, followed by
// the framework's private trailer: 8 zero bytes, the private data (none here, the plug-in has its
// own bypass parameter), its size as 8 bytes, and the marker "JUCEPrivateData". JUCE's hosting
// in turn wraps the component state as base64 in its own XML.
namespace
{

const juce::String trailerMarker = "JUCEPrivateData";

juce::MemoryBlock withTrailer (juce::MemoryBlock chunk)
{
    juce::MemoryOutputStream trailer;
    trailer.writeInt64 (0);
    trailer.writeInt64 (0);
    trailer << trailerMarker;
    chunk.append (trailer.getData(), trailer.getDataSize());
    return chunk;
}

/** A state as the host stores it, holding `componentState` for the plug-in. */
juce::MemoryBlock hostState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (state, data);
    return data;
}

/** The plug-in's own chunk inside what the host saved: component state less the trailer. */
juce::MemoryBlock pluginChunk (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock state;
    if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
    {
        ADD_FAILURE() << "no component state in the host's save";
        return {};
    }

    const auto trailerSize = trailerMarker.length() + 16;
    const juce::String end (static_cast<const char*> (state.getData()) + state.getSize()
                                - (size_t) trailerMarker.length(),
                            (size_t) trailerMarker.length());
    EXPECT_EQ (end, trailerMarker);
    state.setSize (state.getSize() - (size_t) trailerSize);
    return state;
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostData)
{
    plugin.setStateInformation (hostData.getData(), (int) hostData.getSize());
}

std::vector<float> values (juce::AudioPluginInstance& plugin)
{
    std::vector<float> v;
    for (auto* parameter : plugin.getParameters())
        v.push_back (parameter->getValue());
    return v;
}

std::vector<juce::String> texts (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::String> t;
    for (auto* parameter : plugin.getParameters())
        t.push_back (parameter->getCurrentValueAsText());
    return t;
}

/** Sets a hosted parameter and runs one block, so the plug-in's processor receives it. */
void setAndDeliver (juce::AudioPluginInstance& plugin, const char* name, float normalised)
{
    auto* parameter = findParameter (plugin, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (normalised);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    render (plugin, block, { 64 });
}

} // namespace

TEST (HostState, SavedStateRestoresIntoANewInstanceWithAllValuesAndTheWidth)
{
    auto source = loadPlugin();
    ASSERT_NE (source, nullptr);
    restore (*source, hostState (withTrailer (statechunk::fixture ("project.bin"))));
    setAndDeliver (*source, "Drive", 0.6f); // 12.0 dB
    setAndDeliver (*source, "Mix", 0.375f); // 37.5 %
    setAndDeliver (*source, "Delta", 1.0f);

    // The project predates the guard, the true-peak ceiling and the stereo mode: they restore at
    // their defaults.
    const std::vector<juce::String> expectedTexts { "+12.0 dB", "90",  "Hard", "8x",  "-2.0 dB",    "42 Hz", "37.5 %",
                                                    "On",       "Off", "Off",  "Off", "Left/Right", "0.0 dB" };
    ASSERT_EQ (texts (*source), expectedTexts);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    auto target = loadPlugin();
    ASSERT_NE (target, nullptr);
    restore (*target, saved);
    EXPECT_EQ (values (*target), values (*source));
    EXPECT_EQ (texts (*target), expectedTexts);

    const auto chunk = pluginChunk (*target);
    const auto root = statechunk::parse (chunk);
    ASSERT_NE (root, nullptr) << statechunk::formatProblem (chunk);
    EXPECT_EQ (root->getStringAttribute ("editorWidth"), "900");
    EXPECT_EQ (chunk, pluginChunk (*source));
}

TEST (HostState, DamagedChunksLeaveTheInstanceUnchanged)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    restore (*plugin, hostState (withTrailer (statechunk::fixture ("project.bin"))));
    const auto valuesBefore = values (*plugin);
    const auto chunkBefore = pluginChunk (*plugin);
    ASSERT_EQ (statechunk::formatProblem (chunkBefore), "");

    for (const auto* name : { "short.bin", "bad-magic.bin", "zero-length.bin", "negative-length.bin", "empty-text.bin",
                              "not-xml.bin", "truncated.bin", "zeroed-block.bin", "damaged-tag.bin",
                              "repeated-attribute.bin", "instruction-in-element.bin", "reference-at-end.bin",
                              "invalid-utf8.bin", "bad-continuation.bin", "cut-utf8.bin" })
    {
        SCOPED_TRACE (name);
        restore (*plugin, hostState (withTrailer (statechunk::fixture (name))));
        EXPECT_EQ (values (*plugin), valuesBefore);
        EXPECT_EQ (pluginChunk (*plugin), chunkBefore);
    }
}

// A host may set a toggle or a choice to any normalised value in between. After a restore it
// reads back the normalised value of what was saved: exactly 0 or 1 for a toggle, the choice's
// own step for a choice, even when the value it moved to in between meant the same.
TEST (HostState, TogglesAndChoicesReadBackWhatWasSaved)
{
    const struct
    {
        const char* name;
        float set, moved, readBack;
    } cases[] {
        { "Delta", 0.6f, 0.96f, 1.0f },       { "Delta", 0.3f, 0.04f, 0.0f },        { "Bypass", 0.7f, 0.55f, 1.0f },
        { "Bypass", 0.45f, 0.2f, 0.0f },      { "Curve", 0.6f, 0.7f, 0.5f },         { "Curve", 0.9f, 0.8f, 1.0f },
        { "Oversampling", 0.2f, 0.1f, 0.0f }, { "Oversampling", 0.4f, 0.74f, 0.5f },
    };

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " set to " + juce::String (c.set));
        setAndDeliver (*plugin, c.name, c.set);
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);

        setAndDeliver (*plugin, c.name, c.moved);
        restore (*plugin, saved);
        EXPECT_EQ (findParameter (*plugin, c.name)->getValue(), c.readBack);

        auto fresh = loadPlugin();
        ASSERT_NE (fresh, nullptr);
        restore (*fresh, saved);
        EXPECT_EQ (findParameter (*fresh, c.name)->getValue(), c.readBack);
    }
}
