#include "AudioInput.h"

#include "ChunkList.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace marvokin::render
{

/** The file's stream as JUCE's readers see it: its bytes, with the ids of the chunks that
    ChunkList hides read as "JUNK". Notes when a reader wanted bytes beyond the end: a read that
    found nothing more, or (as the FLAC decoder asks before it reads) a question whether the end
    has been reached that the answer is yes to. JUCE's readers then pad with zeros. */
class AudioInput::WatchedStream final : public juce::InputStream
{
public:
    explicit WatchedStream (std::unique_ptr<juce::InputStream> streamToWatch) :
        source (std::move (streamToWatch))
    {
    }

    std::vector<juce::int64> hiddenIds; // ascending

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
        const auto start = source->getPosition();
        const auto got = source->read (destination, maxBytes);
        if (maxBytes > 0 && got <= 0)
            ranDry = true;

        auto* bytes = static_cast<char*> (destination);
        constexpr auto idBytes = (juce::int64) sizeof (ChunkList::hiddenId);
        for (auto id = std::lower_bound (hiddenIds.begin(), hiddenIds.end(), start - idBytes + 1);
             id != hiddenIds.end() && *id < start + got; ++id)
            for (juce::int64 i = std::max<juce::int64> (0, start - *id); i < idBytes && *id + i < start + got; ++i)
                bytes[*id + i - start] = ChunkList::hiddenId[i];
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
    auto chunks = ChunkList::read (*stream, name, maxChannels);
    if (chunks.problem.isNotEmpty())
    {
        error = chunks.problem;
        return nullptr;
    }
    stream->hiddenIds = std::move (chunks.hiddenIds);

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
