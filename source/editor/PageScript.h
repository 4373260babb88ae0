#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace marvokin::pageScript
{

/** The page's script travels to the web view with its start-up scripts instead of through the
    resource provider. JUCE 8.0.6's Linux web view passes every resource to its child process as
    JSON with one number per byte (about twelve bytes of text per byte), which makes the page's
    script, the largest file by far, the slowest step between the document and the page's first
    frame; text in a start-up script travels as one JSON string. The document still asks for the
    script under its own path and gets a one-line stand-in that runs the text carried along, at
    the moment the script itself would have run.

    All three read the archive's index.html and the entry script it names. Message thread. */

/** The path of the module script that index.html loads ("/assets/index-1a2b3c4d.js"), or an
    empty string when it names none. */
juce::String entryPath (juce::ZipFile& archive);

/** The start-up script that carries the entry script's text and defines the function the
    stand-in calls; an empty string when the archive has no readable entry script. Plain ASCII
    (anything else escaped): JUCE 8.0.6 sends the start-up scripts to its child process with a
    length counted in characters, not bytes, and text beyond ASCII would cut them short. */
juce::String carrier (juce::ZipFile& archive);

/** What the web view gets when it asks for the entry script: runs the carried text. */
juce::WebBrowserComponent::Resource standIn();

} // namespace marvokin::pageScript
