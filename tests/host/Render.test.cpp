#include "TestHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <random>

using namespace marvokin::testhost;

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

    const auto rendered =
        runRenderer ({ (ws / "in.wav").getFullPathName(), (ws / "out.wav").getFullPathName(), "--set", "drive_db=9",
                       "--set", "curve=Tanh", "--set", "oversampling=8x", "--set", "threshold_steps=90", "--set",
                       "mono_low=0.5", "--set", "mix=75", "--block", "512" });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.output;
    const auto expected = readWav (ws / "out.wav");
    ASSERT_EQ (expected.getNumSamples(), input.getNumSamples());

    auto plugin = loadPlugin (builtBundle(), kRate, 512);
    ASSERT_NE (plugin, nullptr);
    const struct
    {
        const char* name;
        float normalised;
    } settings[] { { "Drive", 15.0f / 30.0f },      { "Curve", 1.0f },    { "Oversampling", 1.0f },
                   { "Threshold", 89.0f / 126.0f }, { "Mono Low", 0.5f }, { "Mix", 0.75f } };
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
