#include "TruePeakLimit.h"

#include "dsp/TruePeakDetector.h"
#include "dsp/TruePeakLimiter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace marvokin::render
{

namespace
{
constexpr int kChunk = 4096;
constexpr int kMostPasses = 4;

/** Offline, the gain may take its time: a 2 ms fall and a 100 ms release keep the limiter's own
    distortion out of the way; the margin allows for meters whose points fall between the
    detector's. */
TruePeakLimiterDesign offlineDesign (double sampleRate)
{
    TruePeakLimiterDesign d;
    d.holdSamples = 8;
    d.attackSamples = std::max (28, (int) std::lround (0.002 * sampleRate));
    d.releaseSeconds = 0.1;
    d.marginDb = 0.1;
    return d;
}

/*  Meters that resample a file (ffmpeg's) extend it at each end with its mirror image, which can
    peak where the file starts or ends at full level. The detectors therefore read every file as
    a stream: the mirror of its first kMirror samples, the file, the mirror of its last kMirror
    samples, then silence. */
constexpr int kMirror = 64;

/** Stream samples [start, start + n) of `reader`'s file (length samples) into `into` from 0. */
bool readStream (juce::AudioFormatReader& reader, juce::int64 length, juce::int64 start, int n,
                 juce::AudioBuffer<float>& into)
{
    into.clear (0, n);
    // The parts of the run: mirrored start, the file, mirrored end.
    for (int i = 0; i < n;)
    {
        const juce::int64 s = start + i;
        if (s < kMirror || (s >= kMirror + length && s < 2 * kMirror + length))
        {
            // One mirrored sample at a time: these runs are short.
            const juce::int64 at = s < kMirror ? kMirror - s : 2 * length - 2 - (s - kMirror);
            if (at >= 0 && at < length)
            {
                juce::AudioBuffer<float> one (into.getNumChannels(), 1);
                if (! reader.read (&one, 0, 1, at, true, true))
                    return false;
                for (int c = 0; c < into.getNumChannels(); ++c)
                    into.setSample (c, i, one.getSample (c, 0));
            }
            ++i;
        }
        else if (s < kMirror + length)
        {
            const int count = (int) std::min<juce::int64> (n - i, kMirror + length - s);
            if (! reader.read (&into, i, count, s - kMirror, true, true))
                return false;
            i += count;
        }
        else
        {
            break; // silence after the mirrored end
        }
    }
    return true;
}

/** One pass: limits `source` at `ceiling` (linear) into `destination`, measuring what it writes.
    Returns the error text or an empty string. */
juce::String limitOnce (const juce::File& source, const juce::File& destination, float ceiling,
                        LoudnessAnalysis& measured, float& lowestGain, float& samplePeak)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> ahead (wav.createReaderFor (source.createInputStream().release(), true));
    std::unique_ptr<juce::AudioFormatReader> behind (wav.createReaderFor (source.createInputStream().release(), true));
    if (ahead == nullptr || behind == nullptr)
        return "cannot read back " + source.getFullPathName();

    auto stream = destination.createOutputStream();
    if (stream == nullptr)
        return "cannot write " + destination.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), ahead->sampleRate, ahead->numChannels, 32, {}, 0));
    if (writer == nullptr)
        return "cannot write " + destination.getFullPathName();
    stream.release(); // the writer owns it now

    const int channels = (int) ahead->numChannels;
    const juce::int64 length = ahead->lengthInSamples;
    const auto design = offlineDesign (ahead->sampleRate);
    const int lookAhead = design.lookAheadSamples();

    // Channels go to the limiters in pairs; every channel takes the smallest of their gains.
    std::vector<std::unique_ptr<TruePeakLimiter>> limiters;
    for (int c = 0; c < channels; c += 2)
    {
        limiters.push_back (std::make_unique<TruePeakLimiter> (design));
        limiters.back()->prepare (ahead->sampleRate);
    }

    juce::AudioBuffer<float> in (channels, kChunk), out (channels, kChunk);
    std::vector<float> gains (kChunk), pairGains (kChunk);
    lowestGain = 1.0f;
    samplePeak = 0.0f;

    // The gain that comes with stream sample s belongs to stream sample s - lookAhead, file sample
    // s - lookAhead - kMirror: the audio is read that far behind, and the output lines up.
    const juce::int64 total = 2 * kMirror + length + lookAhead;
    for (juce::int64 pos = 0; pos < total; pos += kChunk)
    {
        const int n = (int) std::min<juce::int64> (kChunk, total - pos);
        if (! readStream (*ahead, length, pos, n, in))
            return "reading back " + source.getFullPathName() + " failed";

        std::fill (gains.begin(), gains.begin() + n, 1.0f);
        for (size_t l = 0; l < limiters.size(); ++l)
        {
            const int first = (int) l * 2;
            const float* pair[] { in.getReadPointer (first), in.getReadPointer (std::min (first + 1, channels - 1)) };
            limiters[l]->process (pair, std::min (2, channels - first), n, ceiling, pairGains.data());
            for (int i = 0; i < n; ++i)
                gains[(size_t) i] = std::min (gains[(size_t) i], pairGains[(size_t) i]);
        }

        const juce::int64 outStart = pos - lookAhead - kMirror;
        const int skip = (int) juce::jlimit<juce::int64> (0, n, -outStart);
        const int count = (int) juce::jlimit<juce::int64> (0, n - skip, length - (outStart + skip));
        if (count <= 0)
            continue;
        out.clear();
        if (! behind->read (&out, 0, count, outStart + skip, true, true))
            return "reading back " + source.getFullPathName() + " failed";
        for (int c = 0; c < channels; ++c)
        {
            float* const s = out.getWritePointer (c);
            for (int i = 0; i < count; ++i)
            {
                s[i] *= gains[(size_t) (skip + i)];
                samplePeak = std::max (samplePeak, std::abs (s[i]));
            }
        }
        for (int i = 0; i < count; ++i)
            lowestGain = std::min (lowestGain, gains[(size_t) (skip + i)]);

        measured.add (out, 0, count);
        if (! writer->writeFromAudioSampleBuffer (out, 0, count))
            return "writing " + destination.getFullPathName() + " failed";
    }
    return {};
}

/** The largest true peak of the WAV `file` by the limiters' own detector, read as a stream with
    its mirrored ends, or a negative value when it cannot be read. */
float ownTruePeak (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return -1.0f;
    const int channels = (int) reader->numChannels;
    const juce::int64 length = reader->lengthInSamples;
    std::vector<TruePeakDetector> detectors ((size_t) channels);
    for (auto& d : detectors)
        d.prepare (reader->sampleRate);

    juce::AudioBuffer<float> in (channels, kChunk);
    std::vector<float> peaks (kChunk);
    float most = 0.0f;
    const juce::int64 total = 2 * kMirror + length + TruePeakDetector::kDelay;
    for (juce::int64 pos = 0; pos < total; pos += kChunk)
    {
        const int n = (int) std::min<juce::int64> (kChunk, total - pos);
        if (! readStream (*reader, length, pos, n, in))
            return -1.0f;
        for (int c = 0; c < channels; ++c)
            most = std::max (most, detectors[(size_t) c].process (in.getReadPointer (c), n, peaks.data()));
    }
    return most;
}
} // namespace

TruePeakLimitResult writeLimitedCopy (const juce::File& source, const juce::File& destination, double limitDbtp)
{
    TruePeakLimitResult result;
    int channels = 0;
    double sampleRate = 0.0;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (source.createInputStream().release(), true));
        if (reader == nullptr)
        {
            result.error = "cannot read back " + source.getFullPathName();
            return result;
        }
        channels = (int) reader->numChannels;
        sampleRate = reader->sampleRate;
    }

    double aimDbtp = limitDbtp;
    for (int pass = 1; pass <= kMostPasses; ++pass)
    {
        result.passes = pass;
        LoudnessAnalysis measured (channels, sampleRate);
        float lowest = 1.0f;
        result.error = limitOnce (source, destination, (float) std::pow (10.0, aimDbtp / 20.0), measured, lowest,
                                  result.samplePeak);
        if (result.error.isNotEmpty())
            return result;
        const float peak = ownTruePeak (destination);
        if (peak < 0.0f)
        {
            result.error = "cannot read back " + destination.getFullPathName();
            return result;
        }
        result.figures = measured.figures();
        result.reductionDb = lowest > 0.0f ? 20.0 * std::log10 (lowest) : -HUGE_VAL;

        const double ownDbtp = peak > 0.0f ? 20.0 * std::log10 (peak) : -HUGE_VAL;
        const double overDb = std::max (result.figures.truePeakDbtp, ownDbtp) - limitDbtp;
        if (! (overDb > 0.0))
            return result;
        aimDbtp -= overDb + 0.01;
    }
    result.error = "could not hold the true peak at " + juce::String (limitDbtp, 1) + " dBTP";
    return result;
}

} // namespace marvokin::render
