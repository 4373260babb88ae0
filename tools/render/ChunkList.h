#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace marvokin::render
{

/** The chunks of a WAV (RIFF or RF64) or AIFF file, as the renderer lets JUCE's readers see them.

    JUCE 8.0.6's readers take a chunk's size from the header as it stands: they allocate what some
    metadata chunks claim (4 GiB for a file of a few dozen bytes), loop for ever on lists that run
    past the end, read past the end of their copy of others (an AIFF "cate" chunk), and add an RF64
    file's audio size to a position unchecked. The
    renderer needs the format and the audio only, so a file with a chunk other than the audio that
    runs past its end is damaged, and the readers see every metadata chunk as padding ("JUNK"),
    which they skip unread. Can go when the readers check chunk sizes against the file (the
    sanitizer step's audio fuzzing passes on tests/data/audio without it). */
struct ChunkList
{
    /** One line saying why the file is damaged, or empty. */
    juce::String problem;
    /** Where the ids of the metadata chunks are in the file: each is to read as "JUNK". */
    std::vector<juce::int64> hiddenIds;

    /** Walks the chunk headers of the file in `stream` (named `name` in messages) from its start,
        reading nothing else but the sizes in an RF64 file's "ds64" chunk and the channel count of
        the format. Finds no problem and nothing to hide in a file that is neither WAV nor AIFF.
        A format of more than `maxChannels` channels is a problem too: JUCE's WAV reader names
        every channel as it reads the format, with values its channel type cannot hold beyond a
        few hundred. */
    static ChunkList read (juce::InputStream& stream, const juce::String& name, int maxChannels);

    /** The id that hidden chunks read as. */
    static constexpr char hiddenId[4] = { 'J', 'U', 'N', 'K' };
};

} // namespace marvokin::render
