#include "PresetFunctions.h"

#include "AsciiJson.h"

#include "state/PresetSession.h"
#include "state/PresetStore.h"

namespace marvokin
{
namespace
{
using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::DynamicObject::Ptr result = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        result->setProperty (name, value);
    return juce::var (result.get());
}

juce::var outcome (const PresetStore::Outcome& done)
{
    if (done.exists)
        return object ({ { "exists", true } });
    if (done.error.isNotEmpty())
        return object ({ { "error", done.error } });
    return object ({ { "ok", true } });
}

juce::var list()
{
    juce::Array<juce::var> entries;
    for (const auto& entry : PresetStore (PresetStore::defaultFolder()).list())
        entries.add (object ({ { "name", entry.name }, { "damaged", entry.damaged }, { "problem", entry.problem } }));
    return entries;
}

juce::var load (const juce::String& name)
{
    juce::String error;
    if (const auto values = PresetStore (PresetStore::defaultFolder()).load (name, error))
        return object ({ { "values", values->toVar() } });
    return object ({ { "error", error } });
}

// The page sends these functions' arguments, and gets their answers, as JSON text in plain ASCII
// (see AsciiJson.h): a preset name beyond ASCII in either direction would otherwise cut a message
// short and leave the page without a working bridge.
using Arguments = juce::Array<juce::var>;

/** The arguments from their text: one string holding a JSON array; anything else gives none. */
Arguments unpack (const juce::Array<juce::var>& sent)
{
    if (sent.size() == 1 && sent[0].isString())
        if (const auto parsed = juce::JSON::parse (sent[0].toString()); parsed.isArray())
            return *parsed.getArray();
    return {};
}

juce::WebBrowserComponent::Options withPacked (const juce::WebBrowserComponent::Options& options, const char* name,
                                               std::function<juce::var (const Arguments&)> function)
{
    return options.withNativeFunction (name,
                                       [function] (const juce::Array<juce::var>& sent, Completion done)
                                       { done (asciiJson (function (unpack (sent)))); });
}
} // namespace

juce::WebBrowserComponent::Options withPresetFunctions (const juce::WebBrowserComponent::Options& options,
                                                        std::function<MarvokinProcessor*()> processor)
{
    // Runs `function` on the bound processor, or answers that there is none.
    const auto bound = [processor] (std::function<juce::var (MarvokinProcessor&, const Arguments&)> function)
    {
        return [processor, function] (const Arguments& args)
        {
            auto* p = processor();
            return p != nullptr ? function (*p, args) : object ({ { "error", "The editor is closed." } });
        };
    };

    auto result = withPacked (options, "presetList", [] (const Arguments&) { return list(); });
    result = withPacked (result, "presetLoad", [] (const Arguments& args) { return load (args[0].toString()); });
    result = withPacked (result, "presetSave",
                         bound (
                             [] (MarvokinProcessor& p, const Arguments& args)
                             {
                                 PresetStore store (PresetStore::defaultFolder());
                                 return outcome (store.save (args[0].toString(), PresetValues::capture (p.apvts),
                                                             static_cast<bool> (args[1])));
                             }));
    result = withPacked (result, "presetDelete",
                         [] (const Arguments& args)
                         { return outcome (PresetStore (PresetStore::defaultFolder()).remove (args[0].toString())); });
    result = withPacked (result, "presetSession",
                         bound ([] (MarvokinProcessor& p, const Arguments&) { return PresetSession (p).describe(); }));
    result = withPacked (result, "presetApplied",
                         bound (
                             [] (MarvokinProcessor& p, const Arguments& args)
                             {
                                 PresetSession (p).presetApplied (
                                     args[0].toString(), PresetValues::fromVar (args[1]).value_or (PresetValues {}));
                                 return object ({ { "ok", true } });
                             }));
    result =
        withPacked (result, "abSwitch",
                    bound ([] (MarvokinProcessor& p, const Arguments&) { return PresetSession (p).switchSlots(); }));
    return withPacked (result, "abCopy",
                       bound (
                           [] (MarvokinProcessor& p, const Arguments&)
                           {
                               PresetSession (p).copyToOtherSlot();
                               return object ({ { "ok", true } });
                           }));
}

juce::var presetsAtOpening (MarvokinProcessor& processor)
{
    return object ({ { "session", PresetSession (processor).describe() }, { "list", list() } });
}

} // namespace marvokin
