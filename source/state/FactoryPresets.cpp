#include "FactoryPresets.h"

#include "FactoryPresetsJson.h"

namespace marvokin
{

const std::vector<NamedPreset>& factoryPresets()
{
    static const auto presets = []
    {
        std::vector<NamedPreset> parsed;
        const auto rows = juce::JSON::parse (juce::String::fromUTF8 (factoryPresetsJson));
        const auto* array = rows.getArray();
        jassert (array != nullptr); // the file is checked by the tests
        for (const auto& row : array != nullptr ? *array : juce::Array<juce::var> {})
        {
            auto values = PresetValues::fromVar (row["values"]);
            jassert (values.has_value()); // the file is checked by the tests
            parsed.push_back ({ row["name"].toString(), values.value_or (PresetValues {}) });
        }
        return parsed;
    }();
    return presets;
}

const NamedPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets())
        if (preset.name.equalsIgnoreCase (name.trim()))
            return &preset;
    return nullptr;
}

} // namespace marvokin
