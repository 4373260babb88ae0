#pragma once

#include <juce_core/juce_core.h>

namespace marvokin
{

/** `value` as JSON text on one line, in plain ASCII: anything beyond it written as \u escapes.
    Everything the plug-in hands its web view as text goes this way: JUCE 8.0.6 passes messages
    between the plug-in and the web view's child process with a length counted in characters, not
    bytes, so text beyond ASCII (a preset's name, say) would cut a message short. */
inline juce::String asciiJson (const juce::var& value)
{
    return juce::JSON::toString (value,
                                 juce::JSON::FormatOptions {}
                                     .withEncoding (juce::JSON::Encoding::ascii)
                                     .withSpacing (juce::JSON::Spacing::none));
}

} // namespace marvokin
