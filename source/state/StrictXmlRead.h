#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace marvokin
{

/** Parses an XML document with state restore's strict reader (strict UTF-8, plain well-formed
    XML, no NUL bytes); nothing for anything else. Defined beside state restore. */
std::unique_ptr<juce::XmlElement> parseStrictXml (const std::string& utf8Text);

} // namespace marvokin
