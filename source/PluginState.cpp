#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

// The saved state is the parameter tree as single-line XML inside the framework's binary
// wrapper: "VC2!", the text's length (32-bit little-endian), the text, a zero byte.

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

constexpr int headerBytes = 8; // magic + length
constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!" read as a little-endian number

/** True when every multi-byte sequence is complete, made of continuation bytes, in its shortest
    form, and no surrogate or value beyond U+10FFFF. The framework's strings take UTF-8 on trust:
    stepping over a character skips as many bytes as its lead byte announces, while reading one
    stops at the first byte that cannot continue it, so in a broken sequence the XML parser's
    position and its counts drift apart and it reads past the end of the text. The framework's own
    check does not look at the continuation bytes. */
bool isStrictUtf8 (const std::string& text)
{
    static constexpr juce::uint32 smallest[] { 0, 0x80, 0x800, 0x10000 };
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xc2 ? -1 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : lead < 0xf5 ? 3 : -1;
        if (extra < 0 || text.size() - i <= static_cast<size_t> (extra))
            return false;

        auto code = extra == 0 ? juce::uint32 { lead } : juce::uint32 { lead } & (0x3fu >> extra);
        for (size_t k = 1; k <= static_cast<size_t> (extra); ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }
        if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += static_cast<size_t> (extra) + 1;
    }
    return true;
}

/** The chunk's XML text, or an empty string when the header is unusable or the text is not
    strict UTF-8 (see above). The text is copied into a zero-terminated buffer, so that nothing
    reads beyond the host's data even where the length field reaches to its very end. */
juce::String chunkText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != magicNumber)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    const auto* begin = bytes + headerBytes;
    const auto* end = std::find (begin, begin + std::min (length, sizeInBytes - headerBytes), '\0');
    const std::string text (begin, end);
    if (! isStrictUtf8 (text))
        return {};
    return juce::String::fromUTF8 (text.c_str(), static_cast<int> (text.size()));
}

/** Deeper than any state this program writes (two levels) by far, shallow enough for any stack. */
constexpr int maxNesting = 256;

/** Whether the framework's XML parser can be trusted with the text. It recurses once per level
    of nesting, so a text nested a few hundred thousand levels deep would overflow the stack of the
    thread that restores it; and a processing instruction ("<?...?>") inside an element, followed by
    text, sends it into an endless loop. So the text is refused when its elements nest deeper than
    maxNesting or an element holds a processing instruction. It also steps one character past a
    character reference cut off at the very end, so a text must end in ">", as every well-formed
    document does (the root's end tag, or a comment after it). Quoted attribute values are skipped;
    any other "<" that neither closes a tag nor starts "<!" or "<?" counts as an opening tag, so the
    count errs on the safe side, and only for texts that this program never writes. */
bool parserCanRead (const juce::String& text)
{
    if (! text.trimEnd().endsWithChar ('>'))
        return false;

    int depth = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '<' || *p == '!')
            continue;
        if (*p == '?')
        {
            if (depth > 0)
                return false;
            continue;
        }
        if (*p == '/')
        {
            --depth;
            continue;
        }
        if (++depth > maxNesting)
            return false;

        // To the end of the tag: "/>" closes the element at once.
        juce::juce_wchar quote = 0, previous = 0;
        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                depth -= previous == '/' ? 1 : 0;
                break;
            }
            previous = c;
        }
    }
    return true;
}

/** True when an element of the tree repeats an attribute name: XML that is not well-formed, though
    the framework's parser reads it. The tree would keep both values, the first one taking effect
    and the last one being written by the next save, so a repeated "id" could move a value to
    another parameter on the way through a save. */
bool repeatsAnAttribute (const juce::ValueTree& tree)
{
    std::set<juce::String> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! names.insert (tree.getPropertyName (i).toString()).second)
            return true;

    for (const auto& child : tree)
        if (repeatsAnAttribute (child))
            return true;
    return false;
}

/** The last child whose "id" names the parameter: the one the parameter tree connects it to. */
juce::ValueTree childFor (const juce::ValueTree& state, const juce::String& paramId)
{
    for (int i = state.getNumChildren(); --i >= 0;)
        if (const auto child = state.getChild (i); child[idProperty].toString() == paramId)
            return child;
    return {};
}

/** The value the parameter takes from a child's "value" text: the default when there is none,
    0 for text that reads as NaN, then clamped and snapped by the parameter's own range. */
float settledValue (const juce::RangedAudioParameter& parameter, const juce::ValueTree& child)
{
    auto value = child.hasProperty (valueProperty)
                     ? static_cast<float> (child[valueProperty])
                     : parameter.convertFrom0to1 (parameter.getDefaultValue());
    if (std::isnan (value))
        value = 0.0f;
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}
} // namespace

void MarvokinProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);
    apvts.state.setProperty (name, value, nullptr);
}

juce::var MarvokinProcessor::getStateProperty (const juce::Identifier& name, const juce::var& fallback) const
{
    const juce::ScopedLock lock (stateLock);
    return apvts.state.getProperty (name, fallback);
}

void MarvokinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (stateLock);
        state = apvts.copyState();
    }
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MarvokinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Unreadable data of any kind leaves the state as it is.
    const auto text = chunkText (data, sizeInBytes);
    if (! parserCanRead (text))
        return;
    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return;

    // The root's name is not checked: whatever it is called becomes the state.
    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid() || repeatsAnAttribute (restored))
        return;

    const juce::ScopedLock lock (stateLock);
    settleParameterChildren (restored);
    apvts.replaceState (restored);
}

void MarvokinProcessor::settleParameterChildren (juce::ValueTree& restored)
{
    // The tree is still private here, so writing into it races with nothing. Every parameter's
    // child is made to hold the value the parameter will have once connected, so that the next
    // save carries each parameter's real value, whatever the restored text said.
    juce::StringArray missing;
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        if (auto child = childFor (restored, ranged->paramID); child.isValid())
            child.setProperty (valueProperty, settledValue (*ranged, child), nullptr);
        else
            missing.add (ranged->paramID);
    }

    // A parameter that the text does not mention keeps its current value; the framework would
    // give the child it appends no value (and connecting that child would reset the parameter to
    // its default), so the child is appended here, with the value, in the framework's ID order.
    missing.sort (false);
    for (const auto& paramId : missing)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, paramId, nullptr);
        child.setProperty (valueProperty, apvts.getRawParameterValue (paramId)->load(), nullptr);
        restored.appendChild (child, nullptr);
    }
}
