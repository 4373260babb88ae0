#pragma once

#include "PresetValues.h"

#include <vector>

namespace marvokin
{

/** A preset with its name, as the stepper shows it. */
struct NamedPreset
{
    juce::String name;
    PresetValues values;
};

/** The factory presets, in the stepper's order, read once from the compiled-in definition. */
const std::vector<NamedPreset>& factoryPresets();

/** The factory preset called `name` (exactly, or ignoring case), or null. */
const NamedPreset* findFactoryPreset (const juce::String& name);

} // namespace marvokin
