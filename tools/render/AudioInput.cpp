#include "AudioInput.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace marvokin::render
{

/** Passes everything through to the file's stream, and notes when a reader wanted bytes beyond
    its end: a read that found nothing more, or (as the FLAC decoder asks before it reads) a
    question whether the end has been reached that the answer is yes to. JUCE's readers then pad
    with zeros. */
class AudioInput::WatchedStream final : public juce::InputStream
{
public:
    explicit WatchedStream (std::unique_ptr<juce::InputStream> streamToWatch) :
        source (std::move (streamToWatch))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override
    {
        const bool exhausted = source->isExhausted();
        ranDry = ranDry || exhausted;
        return exhausted;
    }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        const auto got = source->read (destination, maxBytes);
        if (maxBytes > 0 && got <= 0)
            ranDry = true;
        return got;
    }

    bool ranDry = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

namespace
{

/** h:mm:ss */
juce::String duration (juce::int64 frames, double sampleRate)
{
    const auto seconds = (juce::int64) ((double) frames / sampleRate);
    return juce::String (seconds / 3600) + ":" + juce::String (seconds / 60 % 60).paddedLeft ('0', 2) + ":"
        + juce::String (seconds % 60).paddedLeft ('0', 2);
}

/** For a WAV (RIFF or RF64) or AIFF file: the problem with its list of chunks, or an empty string
    (also for any other file). JUCE 8.0.6's readers take a chunk's size from the header as it
    stands: they allocate what some chunks claim (4 GiB for a file of a few dozen bytes) and loop
    for ever on lists that run past the end. So every chunk but the audio itself must lie inside
    the file; audio that runs past the end is left to the frame count's check. Reads the chunks'
    headers only. */
juce::String chunkProblem (juce::InputStream& stream, const juce::String& name)
{
    const auto fileBytes = stream.getTotalLength();
    char form[12] {};
    if (fileBytes < (juce::int64) sizeof (form) || stream.read (form, sizeof (form)) != (int) sizeof (form))
        return {};
    const auto is = [] (const char* at, const char* id) { return std::memcmp (at, id, 4) == 0; };
    const bool wav = (is (form, "RIFF") || is (form, "RF64")) && is (form + 8, "WAVE");
    const bool aiff = is (form, "FORM") && (is (form + 8, "AIFF") || is (form + 8, "AIFC"));
    if (! wav && ! aiff)
        return {};

    const auto size = [wav] (const char* at)
    {
        const auto bytes = reinterpret_cast<const juce::uint8*> (at);
        return (juce::int64) (wav ? juce::ByteOrder::littleEndianInt (bytes) : juce::ByteOrder::bigEndianInt (bytes));
    };
    // The readers look no further than the form's own size (RF64 gives its size elsewhere).
    const auto formEnd = is (form, "RF64") ? fileBytes : std::min (fileBytes, 8 + size (form + 4));
    const char* audio = wav ? "data" : "SSND";

    for (juce::int64 position = (juce::int64) sizeof (form); position + 8 <= formEnd;)
    {
        char header[8];
        if (! stream.setPosition (position) || stream.read (header, sizeof (header)) != (int) sizeof (header))
            break;
        const auto end = position + 8 + size (header + 4);
        if (end > fileBytes)
        {
            if (is (header, audio))
                break;
            return name + " is damaged: its header is cut short (a chunk of it runs past the end of the file)";
        }
        position = end + (end & 1); // chunks start at even positions
    }
    return {};
}

/** The problem with a header that JUCE read, or an empty string. */
juce::String headerProblem (const juce::AudioFormatReader& reader, bool uncompressed, juce::int64 fileBytes,
                            const juce::String& name)
{
    // Unsigned: JUCE's WAV reader turns a count above 32767 into a huge one.
    if (reader.numChannels > (unsigned int) AudioInput::maxChannels)
        return name + " has " + juce::String (reader.numChannels) + " channels; the renderer reads at most "
            + juce::String (AudioInput::maxChannels);
    const auto channels = (int) reader.numChannels;

    const auto rate = reader.sampleRate;
    if (! (rate >= AudioInput::minSampleRate && rate <= AudioInput::maxSampleRate))
        return name + " has a sample rate of " + juce::String ((juce::int64) rate) + " Hz, outside the "
            + juce::String ((int) AudioInput::minSampleRate) + " to " + juce::String ((int) AudioInput::maxSampleRate)
            + " Hz the renderer reads";

    const auto bits = reader.bitsPerSample;
    if (uncompressed && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return name + " holds " + juce::String (bits)
            + "-bit samples; WAV and AIFF files are read with 8, 16, 24 or 32 bits";

    const auto frames = reader.lengthInSamples;
    if (frames < 0)
        return name + " is damaged: its header gives a negative length";

    // Uncompressed audio takes the same bytes for every frame, so the file's size bounds what it
    // holds: a header that claims more describes a file cut short (or made to look long).
    const auto bytesPerFrame = (juce::int64) channels * bits / 8;
    if (uncompressed && fileBytes >= 0 && frames > fileBytes / bytesPerFrame)
        return name + " is damaged: its header claims " + juce::String (frames) + " frames (" + duration (frames, rate)
            + " at " + juce::String ((int) rate) + " Hz), but the file holds at most "
            + juce::String (fileBytes / bytesPerFrame);
    return {};
}

} // namespace

std::unique_ptr<AudioInput> AudioInput::open (std::unique_ptr<juce::InputStream> source, const juce::String& name,
                                              juce::String& error)
{
    auto stream = std::make_unique<WatchedStream> (std::move (source));
    error = chunkProblem (*stream, name);
    if (error.isNotEmpty())
        return nullptr;

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    std::unique_ptr<juce::AudioFormatReader> reader;
    bool uncompressed = false;
    for (juce::AudioFormat* format : std::initializer_list<juce::AudioFormat*> { &wav, &aiff, &flac })
    {
        stream->setPosition (0);
        reader.reset (format->createReaderFor (stream.get(), false));
        if (reader != nullptr)
        {
            uncompressed = format != &flac;
            break;
        }
    }
    if (reader == nullptr)
    {
        error = "cannot read " + name + " as WAV, AIFF or FLAC audio (it is none of these, or its header is damaged)";
        return nullptr;
    }
    auto& watched = *stream.release(); // the reader's now

    error = headerProblem (*reader, uncompressed, watched.getTotalLength(), name);
    if (error.isNotEmpty())
        return nullptr;
    return std::unique_ptr<AudioInput> (new AudioInput (std::move (reader), watched, name));
}

AudioInput::AudioInput (std::unique_ptr<juce::AudioFormatReader> readerToUse, WatchedStream& itsStream,
                        const juce::String& fileName) :
    reader (std::move (readerToUse)),
    stream (itsStream),
    name (fileName)
{
}

AudioInput::~AudioInput() = default;

bool AudioInput::read (juce::AudioBuffer<float>& block, int numFrames, juce::int64 start, juce::String& error)
{
    stream.ranDry = false;
    if (! reader->read (&block, 0, numFrames, start, true, true))
    {
        error = "reading " + name + " failed";
        return false;
    }
    // The readers pad with zeros where the file ends. Past the frames read so far, the header
    // claims more than the file holds: rendering on would make silence of it, for as long as the
    // header says.
    if (stream.ranDry && start + numFrames < lengthInFrames())
    {
        error = name + " is damaged: its audio ends before frame " + juce::String (start + numFrames) + " of the "
            + juce::String (lengthInFrames()) + " its header claims";
        return false;
    }
    return true;
}

} // namespace marvokin::render
