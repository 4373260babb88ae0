#include "ScopedEnvironmentVariable.h"
#include "TestHost.h"

#include "dsp/ClipChain.h"
#include "dsp/Constants.h"
#include "dsp/TransferCurves.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <random>

using namespace marvokin::testhost;
using marvokin::testsupport::ScopedEnvironmentVariable;

namespace
{
constexpr double kRate = 48000.0;

juce::AudioBuffer<float> testSignal (int length)
{
    std::mt19937 rng (3);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, 0.6f * std::sin (0.02f * (float) i * (float) (c + 1)) + noise (rng));
    return audio;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), kRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

struct Result
{
    int exitCode = -1;
    juce::String output;
};

Result runRenderer (const juce::StringArray& args)
{
    juce::StringArray command { MARVOKIN_RENDER_TOOL };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    Result r;
    r.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    r.exitCode = (int) process.getExitCode();
    return r;
}

struct Workspace
{
    juce::TemporaryFile folderName;
    juce::File dir = folderName.getFile();
    Workspace() { dir.createDirectory(); }
    ~Workspace() { dir.deleteRecursively(); }
    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }
};
} // namespace

// The bundle runs the same code as the shared library: the renderer (in-process) and the
// VST3 bundle (through a VST3 host) give the same samples.
TEST (HostRender, BundleMatchesTheInProcessRenderer)
{
    Workspace ws;
    const auto input = testSignal (24000);
    writeWav (ws / "in.wav", input);

    const auto rendered = runRenderer ({ (ws / "in.wav").getFullPathName(),
                                         (ws / "out.wav").getFullPathName(),
                                         "--set",
                                         "drive_db=9",
                                         "--set",
                                         "curve=Tanh",
                                         "--set",
                                         "oversampling=8x",
                                         "--set",
                                         "threshold_steps=90",
                                         "--set",
                                         "mono_low=0.5",
                                         "--set",
                                         "mix=75",
                                         "--set",
                                         "guard=on",
                                         "--set",
                                         "stereo_mode=Mid/Side",
                                         "--set",
                                         "side_drive_db=-6",
                                         "--block",
                                         "512" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    const auto expected = readWav (ws / "out.wav");
    ASSERT_EQ (expected.getNumSamples(), input.getNumSamples());

    auto plugin = loadPlugin (builtBundle(), kRate, 512);
    ASSERT_NE (plugin, nullptr);
    const struct
    {
        const char* name;
        float normalised;
    } settings[] { { "Drive", 15.0f / 30.0f }, { "Curve", 1.0f },
                   { "Oversampling", 1.0f },   { "Threshold", 89.0f / 126.0f },
                   { "Mono Low", 0.5f },       { "Mix", 0.75f },
                   { "Guard", 1.0f },          { "Stereo Mode", 1.0f },
                   { "Side Drive", 0.25f } };
    for (const auto& s : settings)
    {
        auto* parameter = findParameter (*plugin, s.name);
        ASSERT_NE (parameter, nullptr) << s.name;
        parameter->setValueNotifyingHost (s.normalised);
    }
    // Run one silent block so the new values reach the processor, then start afresh.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (silence, midi);
    plugin->releaseResources();
    plugin->prepareToPlay (kRate, 512);

    // Host-style latency compensation: feed the latency's worth of zeros after the input and
    // drop that many samples at the start.
    const int latency = plugin->getLatencySamples();
    ASSERT_EQ (latency, 20);
    juce::AudioBuffer<float> audio (2, input.getNumSamples() + latency);
    audio.clear();
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    render (*plugin, audio, { 512 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (c, i + latency), expected.getSample (c, i))
                << "channel " << c << " sample " << i;
}

// The guard as the renderer plays it, "--set guard=on", against the chain itself with the guard
// on: the same samples, bit for bit, where the same chain without the guard would differ.
TEST (RendererCommandLine, GuardOnSoundsAsTheChainWithTheGuard)
{
    Workspace ws;
    auto input = testSignal (24000);
    input.applyGain (2.0f);
    writeWav (ws / "in.wav", input);
    const auto rendered = runRenderer ({ (ws / "in.wav").getFullPathName(), (ws / "out.wav").getFullPathName(), "--set",
                                         "guard=on", "--set", "oversampling=4x", "--set", "curve=Hard", "--set",
                                         "threshold_steps=64", "--set", "drive_db=6", "--block", "512" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    const auto output = readWav (ws / "out.wav");
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    // The renderer gives the output aligned with the input: the chain's output from its latency on.
    const auto chainOutput = [&] (bool guard)
    {
        marvokin::ParamSnapshot settings;
        settings.curve = marvokin::curveHard;
        settings.thresholdSteps = 64;
        settings.driveDb = 6.0f;
        settings.osFactor = 4;
        settings.guard = guard;
        marvokin::ClipChain chain;
        chain.prepare (kRate, settings);
        chain.setParameters (settings);
        juce::AudioBuffer<float> audio (2, input.getNumSamples() + marvokin::kLatencySamples);
        audio.clear();
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, input, c, 0, input.getNumSamples());
        const juce::ScopedNoDenormals noDenormals; // as the processor runs every block
        for (int start = 0; start < audio.getNumSamples(); start += 512)
        {
            float* channels[] { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
            chain.process (channels, 2, std::min (512, audio.getNumSamples() - start));
        }
        return audio;
    };
    const auto guarded = chainOutput (true), unguarded = chainOutput (false);
    int differences = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_EQ (output.getSample (c, i), guarded.getSample (c, i + marvokin::kLatencySamples))
                << "channel " << c << " sample " << i;
            differences += juce::exactlyEqual (guarded.getSample (c, i), unguarded.getSample (c, i)) ? 0 : 1;
        }
    EXPECT_GT (differences, 0) << "the guard holds nothing back on this signal";
}

TEST (RendererCommandLine, RendersAndRefusesBadInput)
{
    Workspace ws;
    writeWav (ws / "in.wav", testSignal (4800));
    (ws / "noise.wav").replaceWithText ("not audio");
    (ws / "taken.wav").replaceWithText ("keep me");
    const auto in = (ws / "in.wav").getFullPathName();
    const auto out = (ws / "out.wav").getFullPathName();

    const auto ok = runRenderer ({ in, out, "--set", "curve=1", "--set", "drive_db=99", "--block", "64,7,1" });
    EXPECT_EQ (ok.exitCode, 0) << ok.output;
    EXPECT_TRUE (ok.output.contains ("warning: drive_db=99 is out of range")) << ok.output;
    EXPECT_TRUE (ok.output.contains ("peak in")) << ok.output;
    EXPECT_EQ (readWav (ws / "out.wav").getNumSamples(), 4800);

    const struct
    {
        const char* name;
        juce::StringArray args;
        const char* message;
    } bad[] {
        { "missing input", { (ws / "nope.wav").getFullPathName(), (ws / "a.wav").getFullPathName() }, "no such file" },
        { "not audio", { (ws / "noise.wav").getFullPathName(), (ws / "a.wav").getFullPathName() }, "cannot read" },
        { "unknown parameter",
          { in, (ws / "a.wav").getFullPathName(), "--set", "gain=3" },
          "unknown parameter 'gain'" },
        { "not a number", { in, (ws / "a.wav").getFullPathName(), "--set", "drive_db=loud" }, "is not a number" },
        { "not a choice",
          { in, (ws / "a.wav").getFullPathName(), "--set", "curve=Soft" },
          "is not one of Default, Hard, Tanh" },
        { "output is input", { in, in, "--force" }, "would overwrite the input" },
        { "output exists", { in, (ws / "taken.wav").getFullPathName() }, "use --force" },
        { "bad block size", { in, (ws / "a.wav").getFullPathName(), "--block", "0" }, "block sizes" },
        { "true peak not a level",
          { in, (ws / "a.wav").getFullPathName(), "--true-peak", "loud" },
          "--true-peak takes a level from -30 to 0 dBTP" },
        { "true peak above full scale",
          { in, (ws / "a.wav").getFullPathName(), "--true-peak", "1.5" },
          "--true-peak takes a level from -30 to 0 dBTP" },
        { "out-dir without inputs", { "--out-dir", (ws / "out").getFullPathName() }, "at least one INPUT" },
        { "out-dir is a file", { "--out-dir", (ws / "taken.wav").getFullPathName(), in }, "cannot make the folder" },
    };
    for (const auto& b : bad)
    {
        const auto r = runRenderer (b.args);
        EXPECT_NE (r.exitCode, 0) << b.name;
        EXPECT_TRUE (r.output.contains (b.message)) << b.name << ": " << r.output;
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << b.name << ": " << r.output;
    }
    EXPECT_FALSE ((ws / "a.wav").exists());
    EXPECT_EQ ((ws / "taken.wav").loadFileAsString(), "keep me");
}

// The version the plug-in's identity carries (tests/host/Identity.test.cpp), and nothing else.
TEST (RendererCommandLine, PrintsItsVersion)
{
    const auto r = runRenderer ({ "--version" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.output, "marvokin-render 1.1.1\n");
}

TEST (RendererCommandLine, PresetsGiveTheSameSamplesAsTheirValues)
{
    Workspace ws;
    writeWav (ws / "in.wav", testSignal (4800));
    const auto in = (ws / "in.wav").getFullPathName();

    // The user's presets are looked up under XDG_CONFIG_HOME, which the renderer inherits.
    const auto presets = (ws / "config").getChildFile ("Marvokin/Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());
    ASSERT_TRUE (
        presets.getChildFile ("My Bus.marvokinpreset")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS>"
                              "<PARAM id=\"drive_db\" value=\"4.5\"/><PARAM id=\"curve\" value=\"2\"/>"
                              "<PARAM id=\"mix\" value=\"70\"/><PARAM id=\"bypass\" value=\"1\"/></PARAMETERS>"));
    ASSERT_TRUE (presets.getChildFile ("Broken.marvokinpreset").replaceWithText ("<PARAMETERS><PARAM id="));
    const ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", (ws / "config").getFullPathName().toStdString());

    int rendered = 0;
    const auto render = [&] (const juce::StringArray& options)
    {
        const auto out = ws.dir.getChildFile ("out" + juce::String (++rendered) + ".wav");
        juce::StringArray args { in, out.getFullPathName() };
        args.addArray (options);
        const auto r = runRenderer (args);
        EXPECT_EQ (r.exitCode, 0) << options.joinIntoString (" ") << ": " << r.output;
        return readWav (out);
    };
    const auto expectSame = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* what)
    {
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << what;
        ASSERT_GT (a.getNumSamples(), 0) << what;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << what << ", channel " << c << " sample " << i;
    };

    const juce::StringArray glue { "--set", "drive_db=6",    "--set", "threshold_steps=84", "--set", "output_db=-1",
                                   "--set", "mono_low=0.67", "--set", "oversampling=8x" };
    expectSame (render ({ "--preset", "808 GLUE" }), render (glue), "808 GLUE");

    auto glueDriven = glue;
    glueDriven.addArray ({ "--set", "drive_db=2" });
    expectSame (render ({ "--preset", "808 GLUE", "--set", "drive_db=2" }), render (glueDriven),
                "--set after --preset");

    // A user preset, by name and by file; loading a preset never bypasses.
    const auto bus = render ({ "--set", "drive_db=4.5", "--set", "curve=Tanh", "--set", "mix=70" });
    expectSame (render ({ "--preset", "My Bus" }), bus, "user preset");
    expectSame (render ({ "--preset-file", presets.getChildFile ("My Bus.marvokinpreset").getFullPathName() }), bus,
                "preset file");

    const auto list = runRenderer ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_EQ (
        juce::StringArray::fromLines (list.output.trim()),
        juce::StringArray ({ "INIT\t(factory)", "808 GLUE\t(factory)", "DRUMBUS\t(factory)", "FL SOFT CLIP\t(factory)",
                             "TAPE SOFT\t(factory)", "PARALLEL 808\t(factory)",
                             "Broken\t(user, the preset file is damaged (not readable XML))", "My Bus\t(user)" }))
        << list.output;

    const struct
    {
        const char* name;
        juce::StringArray options;
        const char* message;
    } bad[] {
        { "unknown name", { "--preset", "Nope" }, "preset 'Nope': no such preset" },
        { "damaged preset", { "--preset", "Broken" }, "the preset file is damaged" },
        { "damaged file",
          { "--preset-file", presets.getChildFile ("Broken.marvokinpreset").getFullPathName() },
          "the preset file is damaged" },
        { "missing file", { "--preset-file", (ws / "none.marvokinpreset").getFullPathName() }, "no such preset" },
        { "two presets", { "--preset", "INIT", "--preset", "DRUMBUS" }, "give one --preset or --preset-file" },
    };
    for (const auto& b : bad)
    {
        juce::StringArray args { in, (ws / "a.wav").getFullPathName() };
        args.addArray (b.options);
        const auto r = runRenderer (args);
        EXPECT_EQ (r.exitCode, 1) << b.name;
        EXPECT_TRUE (r.output.contains (b.message)) << b.name << ": " << r.output;
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << b.name << ": " << r.output;
    }
    EXPECT_FALSE ((ws / "a.wav").exists());
}
