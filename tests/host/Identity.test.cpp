#include "TestHost.h"
#include "Vst3FactoryInfo.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

using namespace marvokin::testhost;

namespace
{
std::array<uint8_t, 16> classId (std::array<uint8_t, 4> middle)
{
    return {
        0xAB, 0xCD, 0xEF, 0x01, middle[0], middle[1], middle[2], middle[3], 'O', 'l', 'd', 'w', 'M', 'r', 'v', 'k'
    };
}
const auto audioModuleId = classId ({ 0x91, 0x82, 0xFA, 0xEB });
const auto controllerId = classId ({ 0x12, 0x34, 0xAB, 0xCD });
} // namespace

TEST (HostIdentity, FactoryAndClassesInAllThreeForms)
{
    const auto d = describeFactory (builtBundle().getFullPathName().toStdString());
    ASSERT_EQ (d.error, "");
    EXPECT_EQ (d.vendor, "Olderwick");
    EXPECT_EQ (d.url, "");
    EXPECT_EQ (d.email, "");
    EXPECT_EQ (d.flags, 16);

    // The framework also exports a "Plugin Compatibility Class" after the two classes.
    for (const auto* form : { &d.plain, &d.extended, &d.unicode })
    {
        ASSERT_GE (form->size(), 2u);
        const auto& module = (*form)[0];
        const auto& controller = (*form)[1];
        EXPECT_EQ (module.cid, audioModuleId);
        EXPECT_EQ (module.category, "Audio Module Class");
        EXPECT_EQ (controller.cid, controllerId);
        EXPECT_EQ (controller.category, "Component Controller Class");
        for (const auto& c : { module, controller })
        {
            EXPECT_EQ (c.name, "Marvokin");
            EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
        }
    }

    for (const auto* form : { &d.extended, &d.unicode })
    {
        for (size_t i = 0; i < 2; ++i)
        {
            const auto& c = (*form)[i];
            SCOPED_TRACE (c.category);
            EXPECT_EQ (c.vendor, "Olderwick");
            EXPECT_EQ (c.version, "1.1.1");
            EXPECT_EQ (c.sdkVersion, "VST 3.7.12"); // the SDK that is compiled in
            EXPECT_EQ (c.subCategories, "Fx");
            EXPECT_EQ (c.classFlags, 0u);
        }
    }
}

TEST (HostIdentity, BusesControllerAndOneNamelessProgram)
{
    const auto d = describeComponent (builtBundle().getFullPathName().toStdString());
    ASSERT_EQ (d.error, "");
    EXPECT_EQ (d.audioInputs, 1);
    EXPECT_EQ (d.audioOutputs, 1);
    EXPECT_EQ (d.eventInputs, 0);
    EXPECT_EQ (d.eventOutputs, 0);
    EXPECT_EQ (d.controllerCid, controllerId);
    EXPECT_EQ (d.programLists, 1);
    EXPECT_EQ (d.programNames, std::vector<std::string> { "" });
}

TEST (HostIdentity, JuceScannerSeesNameVendorVersionCategory)
{
    const auto description = describePlugin (builtBundle());
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "Marvokin");
    EXPECT_EQ (description->manufacturerName, "Olderwick");
    EXPECT_EQ (description->version, "1.1.1");
    EXPECT_EQ (description->category, "Fx");
    EXPECT_FALSE (description->isInstrument);
}

TEST (HostIdentity, LayoutsLatencyTailBypassAndParameters)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // A host may change the layout only while the plug-in is inactive.
    plugin->releaseResources();
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool accepted;
    } layouts[] {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
    };
    for (const auto& l : layouts)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (l.in);
        layout.outputBuses.add (l.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), l.accepted)
            << l.in.getDescription() << " -> " << l.out.getDescription();
    }

    plugin->setBusesLayout ({ { Set::stereo() }, { Set::stereo() } });
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 20);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getNumPrograms(), 0); // JUCE's hosting shows one program list this way

    const struct
    {
        const char* name;
        const char* defaultText;
    } parameters[] {
        { "Drive", "0.0 dB" },      { "Threshold", "100" }, { "Curve", "Default" }, { "Oversampling", "Off" },
        { "Output", "0.0 dB" },     { "Mono Low", "Off" },  { "Mix", "100.0 %" },   { "Delta", "Off" },
        { "Bypass", "Off" },        { "Guard", "Off" },     { "True Peak", "Off" }, { "Stereo Mode", "Left/Right" },
        { "Side Drive", "0.0 dB" },
    };
    const auto& hosted = plugin->getParameters();
    ASSERT_EQ (hosted.size(), (int) std::size (parameters));
    for (int i = 0; i < hosted.size(); ++i)
    {
        EXPECT_EQ (hosted[i]->getName (1024), parameters[i].name);
        EXPECT_EQ (hosted[i]->getCurrentValueAsText(), parameters[i].defaultText) << parameters[i].name;
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass, hosted[8]);
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

// The true-peak ceiling's look-ahead is latency that the host must hear of: switched on through
// the hosted parameter, the bundle reports 68 samples (20 plus 48) through VST3's latency-change
// restart, and 20 again once it is off, so a host's delay compensation follows the switch.
TEST (HostIdentity, TheTruePeakSwitchChangesTheLatencyTheHostIsTold)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* truePeak = findParameter (*plugin, "True Peak");
    ASSERT_NE (truePeak, nullptr);
    ASSERT_EQ (plugin->getLatencySamples(), 20);

    juce::AudioBuffer<float> block (2, 512);
    for (const auto& [value, latency] : { std::pair { 1.0f, 68 }, std::pair { 0.0f, 20 } })
    {
        truePeak->setValueNotifyingHost (value);
        EXPECT_TRUE (marvokin::e2e::runUntil (
            [&]
            {
                block.clear();
                render (*plugin, block, { 512 });
                return plugin->getLatencySamples() == latency;
            },
            20000))
            << "still " << plugin->getLatencySamples() << " samples, expected " << latency;
    }
}
