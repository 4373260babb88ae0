#include "StrictXml.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace marvokin
{

namespace
{

/** Deeper than any state this program writes (two levels) by far, shallow enough for any stack. */
constexpr size_t maxNesting = 256;

/** Walks the text once, without recursion, and tells whether it is the XML that isStrictXml
    describes. */
class StrictXmlCheck
{
public:
    explicit StrictXmlCheck (std::string_view textToCheck) :
        text (textToCheck)
    {
    }

    bool isWellFormed()
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            const auto end = text.find ("?>", pos);
            if (end == std::string_view::npos)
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

    bool startsWith (const char* s) const { return text.substr (std::min (pos, text.size())).starts_with (s); }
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
            if (end == std::string_view::npos)
                return false;
            pos = end + 3;
        }
        return true;
    }

    std::string_view name()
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
    bool startTag (std::vector<std::string_view>& open)
    {
        ++pos;
        auto tag = name();
        if (tag.empty())
            return false;

        std::set<std::string_view> attributes;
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
        std::vector<std::string_view> open;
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

    std::string_view text;
    size_t pos = 0;
};

} // namespace

// The framework's strings take UTF-8 on trust: stepping over a character skips as many bytes as
// its lead byte announces, while reading one stops at the first byte that cannot continue it, so
// in a broken sequence the XML parser's position and its counts drift apart and it reads past the
// end of the text. The framework's own check does not look at the continuation bytes.
bool isStrictUtf8 (std::string_view text) noexcept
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

bool isStrictXml (std::string_view text)
{
    // A zero byte would end the text early for the framework's parser, in the middle of an element.
    return text.find ('\0') == std::string_view::npos && StrictXmlCheck (text).isWellFormed();
}

std::unique_ptr<juce::XmlElement> parseStrictXml (std::string_view utf8)
{
    if (! isStrictUtf8 (utf8) || ! isStrictXml (utf8))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())));
}

std::unique_ptr<juce::XmlElement> parseStrictXml (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return parseStrictXml (std::string_view (utf8));
}

} // namespace marvokin
