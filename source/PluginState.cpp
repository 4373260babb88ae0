#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// The saved state is the parameter tree as single-line XML inside the framework's binary
// wrapper: "VC2!", the text's length (32-bit little-endian), the text, a zero byte.

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

constexpr int headerBytes = 8;                   // magic + length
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

/** Deeper than any state this program writes (two levels) by far, shallow enough for any stack. */
constexpr size_t maxNesting = 256;

/** A strict reader for the XML of a state: the declaration, comments, elements with attributes,
    text, and the five named and the numeric character references; no DOCTYPE, CDATA or other
    processing instruction, ASCII names, each attribute once per element, end tags that match,
    at most maxNesting levels. The framework's parser reads any such text safely. On malformed
    text it may read past the end, loop forever or, nested deep enough, overflow the stack; and it
    takes repeated attributes, of which the next save would write the last value instead of the
    first, the one in effect. So only text that passes here is handed to it. */
class StateXmlCheck
{
public:
    explicit StateXmlCheck (const std::string& textToCheck) :
        text (textToCheck)
    {
    }

    bool isWellFormed()
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            const auto end = text.find ("?>", pos);
            if (end == std::string::npos)
                return false;
            pos = end + 2;
        }
        return skipComments() && element() && skipComments() && pos == text.size();
    }

private:
    static bool isNameStart (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool startsWith (const char* s) const { return text.compare (pos, std::strlen (s), s) == 0; }
    bool atEnd() const { return pos >= text.size(); }
    char next() const { return atEnd() ? '\0' : text[pos]; }

    bool skipSpace()
    {
        const auto start = pos;
        while (! atEnd() && isSpace (text[pos]))
            ++pos;
        return pos > start;
    }

    bool skipComments()
    {
        for (skipSpace(); startsWith ("<!--"); skipSpace())
        {
            const auto end = text.find ("-->", pos + 4);
            if (end == std::string::npos)
                return false;
            pos = end + 3;
        }
        return true;
    }

    std::string name()
    {
        const auto start = pos;
        if (! atEnd() && isNameStart (text[pos]))
            while (! atEnd() && isNameChar (text[pos]))
                ++pos;
        return text.substr (start, pos - start);
    }

    /** "&amp;" and the like, "&#65;" or "&#x41;": a character other than 0 and the surrogates. */
    bool reference()
    {
        ++pos;
        for (const auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (named))
            {
                pos += std::strlen (named);
                return true;
            }
        }

        if (next() != '#')
            return false;
        ++pos;
        const bool hex = next() == 'x';
        pos += hex ? 1 : 0;
        juce::uint32 code = 0;
        size_t digits = 0;
        for (; ! atEnd() && text[pos] != ';'; ++pos, ++digits)
        {
            const auto d = juce::CharacterFunctions::getHexDigitValue (static_cast<unsigned char> (text[pos]));
            if (d < 0 || (! hex && d > 9) || digits >= 7)
                return false;
            code = code * (hex ? 16u : 10u) + static_cast<juce::uint32> (d);
        }
        if (atEnd() || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        ++pos;
        return true;
    }

    /** Text up to the next "<", or a quoted value up to its closing quote. */
    bool characters (char end)
    {
        while (! atEnd() && next() != end && next() != '<')
        {
            if (next() != '&')
                ++pos;
            else if (! reference())
                return false;
        }
        return next() == end;
    }

    /** A start tag with its attributes; an element that is not empty is pushed onto `open`. */
    bool startTag (std::vector<std::string>& open)
    {
        ++pos;
        auto tag = name();
        if (tag.empty())
            return false;

        std::set<std::string> attributes;
        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }
            if (next() == '>')
            {
                ++pos;
                open.push_back (std::move (tag));
                return open.size() <= maxNesting;
            }

            const auto attribute = name();
            if (! spaced || attribute.empty() || ! attributes.insert (attribute).second)
                return false;
            skipSpace();
            if (next() != '=')
                return false;
            ++pos;
            skipSpace();
            const auto quote = next();
            if (quote != '"' && quote != '\'')
                return false;
            ++pos;
            if (! characters (quote))
                return false;
            ++pos;
        }
    }

    /** The root element and everything inside it, without recursion. */
    bool element()
    {
        std::vector<std::string> open;
        if (next() != '<' || ! startTag (open))
            return false;

        while (! open.empty())
        {
            if (! characters ('<'))
                return false;

            if (startsWith ("<!--"))
            {
                if (! skipComments())
                    return false;
            }
            else if (startsWith ("</"))
            {
                pos += 2;
                if (name() != open.back())
                    return false;
                skipSpace();
                if (next() != '>')
                    return false;
                ++pos;
                open.pop_back();
            }
            else if (! startTag (open))
            {
                return false;
            }
        }
        return true;
    }

    const std::string& text;
    size_t pos = 0;
};

/** The chunk's XML text, or an empty string when the header is unusable, the text is not strict
    UTF-8 or not plain well-formed XML. The bytes are copied first, so that nothing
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
    if (! isStrictUtf8 (text) || ! StateXmlCheck (text).isWellFormed())
        return {};
    return juce::String::fromUTF8 (text.c_str(), static_cast<int> (text.size()));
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
    auto value = child.hasProperty (valueProperty) ? static_cast<float> (child[valueProperty])
                                                   : parameter.convertFrom0to1 (parameter.getDefaultValue());
    if (std::isnan (value))
        value = 0.0f;
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}
} // namespace

namespace marvokin
{
/** The same strict reading for any XML document, such as a preset file: nothing unless the text
    is strict UTF-8 and plain well-formed XML. */
std::unique_ptr<juce::XmlElement> parseStrictXml (const std::string& utf8Text)
{
    if (utf8Text.find ('\0') != std::string::npos || ! isStrictUtf8 (utf8Text)
        || ! StateXmlCheck (utf8Text).isWellFormed())
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (utf8Text.c_str(), static_cast<int> (utf8Text.size())));
}
} // namespace marvokin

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
    const auto xml = juce::parseXML (chunkText (data, sizeInBytes));
    if (xml == nullptr)
        return;

    // The root's name is not checked: whatever it is called becomes the state.
    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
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
