#include "ChunkList.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace marvokin::render
{
namespace
{

bool is (const char* at, const char* id)
{
    return std::memcmp (at, id, 4) == 0;
}

bool isAnyOf (const char* at, std::initializer_list<const char*> ids)
{
    return std::any_of (ids.begin(), ids.end(), [at] (const char* id) { return is (at, id); });
}

} // namespace

ChunkList ChunkList::read (juce::InputStream& stream, const juce::String& name, int maxChannels)
{
    ChunkList list;
    const auto fileBytes = stream.getTotalLength();
    char form[12] {};
    if (! stream.setPosition (0) || stream.read (form, sizeof (form)) != (int) sizeof (form))
        return list;
    const bool rf64 = is (form, "RF64");
    const bool wav = (is (form, "RIFF") || rf64) && is (form + 8, "WAVE");
    const bool aiff = is (form, "FORM") && isAnyOf (form + 8, { "AIFF", "AIFC" });
    if (! wav && ! aiff)
        return list;

    const auto number32 = [wav] (const char* at)
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (at);
        return (juce::int64) (wav ? juce::ByteOrder::littleEndianInt (bytes) : juce::ByteOrder::bigEndianInt (bytes));
    };
    // The readers take every chunk that starts before the end the form's own size gives (RF64
    // gives it elsewhere), or before the end of the file.
    const auto formEnd = rf64 ? fileBytes : std::min (fileBytes, 8 + number32 (form + 4));
    const char* audio = wav ? "data" : "SSND";
    juce::int64 rf64AudioBytes = 0; // from the "ds64" chunk, in place of the "data" chunk's own size

    for (juce::int64 position = (juce::int64) sizeof (form); position < formEnd;)
    {
        char header[8];
        if (! stream.setPosition (position) || stream.read (header, sizeof (header)) != (int) sizeof (header))
            break;
        auto size = number32 (header + 4);

        // "ds64" holds the form's size, then the audio's, each in 64 bits.
        char sizes[16];
        if (rf64 && is (header, "ds64") && size >= 16 && stream.read (sizes, sizeof (sizes)) == (int) sizeof (sizes))
        {
            rf64AudioBytes = (juce::int64) juce::ByteOrder::littleEndianInt64 (sizes + 8);
            // The WAV reader adds this size to a position without a check (signed: undefined
            // beyond 2^63), so one beyond the file is refused here.
            if (rf64AudioBytes > fileBytes)
            {
                list.problem = name + " is damaged: its header claims " + juce::String (rf64AudioBytes)
                    + " bytes of audio, but the file holds " + juce::String (fileBytes);
                break;
            }
        }
        if (rf64 && is (header, audio) && rf64AudioBytes > 0)
            size = rf64AudioBytes;

        // The channel count, unsigned 16 bits after WAV's format tag and first in AIFF's "COMM"
        // (JUCE's AIFF reader takes it as signed and then unsigned: 65282 becomes 4294967042).
        char format[4];
        const bool isFormat = (wav && is (header, "fmt ")) || (aiff && is (header, "COMM"));
        if (isFormat && size >= 4 && stream.read (format, sizeof (format)) == (int) sizeof (format))
        {
            const auto* bytes = reinterpret_cast<const juce::uint8*> (format);
            const int channels =
                wav ? juce::ByteOrder::littleEndianShort (bytes + 2) : juce::ByteOrder::bigEndianShort (bytes);
            if (channels > maxChannels)
            {
                list.problem = name + " has " + juce::String (channels) + " channels; the renderer reads at most "
                    + juce::String (maxChannels);
                break;
            }
        }

        if (size > fileBytes - position - 8) // RF64's size may be near 2^63: no sum before this
        {
            if (! is (header, audio))
                list.problem =
                    name + " is damaged: its header is cut short (a chunk of it runs past the end of the file)";
            break;
        }
        const auto end = position + 8 + size;
        // The WAV reader stops at an unknown chunk of no bytes, so an empty one keeps its id (the
        // readers read at most a few bytes of an empty chunk).
        const bool kept = wav ? isAnyOf (header, { "fmt ", "data", "ds64" }) || size == 0
                              : isAnyOf (header, { "COMM", "SSND", "FVER" });
        if (! kept)
            list.hiddenIds.push_back (position);
        position = end + (end & 1); // chunks start at even positions
    }
    return list;
}

} // namespace marvokin::render
