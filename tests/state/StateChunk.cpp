#include "StateChunk.h"

namespace statechunk
{

namespace
{
const char* const xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
constexpr juce::uint32 magic = 0x21324356;
} // namespace

juce::MemoryBlock fixture (const juce::String& name)
{
    juce::MemoryBlock data;
    const auto file = juce::File (MARVOKIN_STATE_FIXTURES).getChildFile (name);
    if (! file.loadFileAsData (data))
        jassertfalse;
    return data;
}

juce::String formatProblem (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 10)
        return "shorter than 10 bytes";

    const auto* bytes = static_cast<const char*> (chunk.getData());
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return "magic is not VC2!";
    if (juce::ByteOrder::littleEndianInt (bytes + 4) != chunk.getSize() - 9)
        return "length field is not size - 9";
    if (bytes[chunk.getSize() - 1] != 0)
        return "last byte is not zero";

    const juce::String text = juce::String::fromUTF8 (bytes + 8, (int) chunk.getSize() - 9);
    if (! text.startsWith (xmlHeader))
        return "text does not start with the XML header and one space";
    if (text.containsAnyOf ("\r\n"))
        return "text has a line break";
    if (text.containsChar (0))
        return "text has a zero byte";
    return {};
}

std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& chunk)
{
    if (formatProblem (chunk).isNotEmpty())
        return nullptr;
    return juce::parseXML (
        juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9));
}

const juce::XmlElement* childFor (const juce::XmlElement& root, const juce::String& id)
{
    const juce::XmlElement* found = nullptr;
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            found = child;
    return found;
}

juce::MemoryBlock wrap (const void* text, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

} // namespace statechunk
