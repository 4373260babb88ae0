#pragma once

#include "PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace marvokin
{

/** Adds the page's native functions for presets and A/B to a web view's options. The page
    reaches the preset files only through these; each answers with plain data, and a failure as
    { error: "short sentence" }:
      presetList()                    -> [{ name, damaged, problem }]   the user's presets, by name
      presetLoad(name)                -> { values } | { error }
      presetSave(name, overwrite)     -> { ok } | { exists } | { error } (the current parameters)
      presetDelete(name)              -> { ok } | { error }
      presetSession()                 -> { name, values, ab }
      presetApplied(name, values)     -> { ok }   records the preset the page just applied
      abSwitch()                      -> { name, values, ab }  applies the other slot as one gesture
      abCopy()                        -> { ok }
    The arguments go as one string, their JSON array, and each answer comes back as its JSON
    text, both in plain ASCII (see PresetFunctions.cpp). Each acts on the processor that
    `processor` gives at the moment it is called. That is none while the page is kept between
    editors, and until it has started the next editor's opening: a call then is what a previous
    panel sent last, and the ones that need a processor do nothing and answer with an error (which
    a hidden page never sees). */
juce::WebBrowserComponent::Options withPresetFunctions (const juce::WebBrowserComponent::Options& options,
                                                        std::function<MarvokinProcessor*()> processor);

/** What the page shows of the presets when it opens, read once as the editor is built:
    { session: presetSession(), list: presetList() }. The page takes it with its start-up data
    instead of asking for both after its script has started. Message thread. */
juce::var presetsAtOpening (MarvokinProcessor& processor);

} // namespace marvokin
