#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>

namespace marvokin
{

/** True when every multi-byte sequence of `text` is complete, made of continuation bytes, in its
    shortest form, and no surrogate or value beyond U+10FFFF. */
bool isStrictUtf8 (std::string_view text) noexcept;

/** True when `text` is one element in the plain XML this program reads: an optional declaration,
    comments, elements with attributes, text, and the five named and the numeric character
    references; no zero byte, DOCTYPE, CDATA or other processing instruction, ASCII names, each attribute
    once per element, end tags that match, at most 256 levels of nesting. */
bool isStrictXml (std::string_view text);

/** Parses untrusted UTF-8 text into an element tree, or gives null when the text is not strict
    UTF-8 or not strict XML (see isStrictXml). The framework's parser reads any text that passes
    safely; on other text it may read past the end, loop forever or overflow the stack, and it
    keeps the last of a repeated attribute where the next save would write the first. */
std::unique_ptr<juce::XmlElement> parseStrictXml (std::string_view utf8);

/** The same for text already in a string. */
std::unique_ptr<juce::XmlElement> parseStrictXml (const juce::String& text);

// Either of the above would take these; spelled out so that a call is never ambiguous.
inline std::unique_ptr<juce::XmlElement> parseStrictXml (const std::string& utf8)
{
    return parseStrictXml (std::string_view (utf8));
}
inline std::unique_ptr<juce::XmlElement> parseStrictXml (const char* utf8)
{
    return parseStrictXml (std::string_view (utf8));
}

} // namespace marvokin
