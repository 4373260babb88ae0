/*
 * Connects the web page to preset storage and to the A/B session by registering native functions
 * that the page can call. Each function reports back through its completion with an object holding
 * "ok", "error", "exists" or data fields. Store calls build a fresh PresetStore on the default
 * folder each time, so no store state is kept between calls. Session calls wrap the processor in a
 * new PresetSession on each call. presetsAtOpening sends the session description and the preset
 * list together.
 */
#include "PresetFunctions.h"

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
    // The var shares ownership of the reference-counted object, so the object outlives the local
    // pointer.
    return juce::var (result.get());
}

// Checks run in a fixed order: exists wins over error, and only an empty error gives ok. For
// example, an outcome with exists set and an error gives just {exists: true}.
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
    // When load gives no values, the page receives the error text that load was handed.
    if (const auto values = PresetStore (PresetStore::defaultFolder()).load (name, error))
        return object ({ { "values", values->toVar() } });
    return object ({ { "error", error } });
}
} // namespace

juce::WebBrowserComponent::Options withPresetFunctions (const juce::WebBrowserComponent::Options& options,
                                                        MarvokinProcessor& processor)
{
    // A raw pointer is captured, so the processor must outlive every registered function.
    auto* p = &processor;
    return options
        .withNativeFunction ("presetList", [] (const juce::Array<juce::var>&, Completion done) { done (list()); })
        .withNativeFunction ("presetLoad",
                             [] (const juce::Array<juce::var>& args, Completion done)
                             { done (load (args[0].toString())); })
        .withNativeFunction ("presetSave",
                             [p] (const juce::Array<juce::var>& args, Completion done)
                             {
                                 PresetStore store (PresetStore::defaultFolder());
                                 // The processor's current parameter values are saved under the
                                 // first argument, with the second argument read as a bool.
                                 done (outcome (store.save (args[0].toString(), PresetValues::capture (p->apvts),
                                                            static_cast<bool> (args[1]))));
                             })
        .withNativeFunction (
            "presetDelete",
            [] (const juce::Array<juce::var>& args, Completion done)
            { done (outcome (PresetStore (PresetStore::defaultFolder()).remove (args[0].toString()))); })
        .withNativeFunction ("presetSession",
                             [p] (const juce::Array<juce::var>&, Completion done)
                             { done (PresetSession (*p).describe()); })
        .withNativeFunction ("presetApplied",
                             [p] (const juce::Array<juce::var>& args, Completion done)
                             {
                                 // Values that cannot be parsed fall back to a default
                                 // PresetValues instead of failing the call.
                                 PresetSession (*p).presetApplied (
                                     args[0].toString(), PresetValues::fromVar (args[1]).value_or (PresetValues {}));
                                 done (object ({ { "ok", true } }));
                             })
        .withNativeFunction ("abSwitch",
                             [p] (const juce::Array<juce::var>&, Completion done)
                             { done (PresetSession (*p).switchSlots()); })
        .withNativeFunction ("abCopy",
                             [p] (const juce::Array<juce::var>&, Completion done)
                             {
                                 PresetSession (*p).copyToOtherSlot();
                                 done (object ({ { "ok", true } }));
                             });
}

juce::var presetsAtOpening (MarvokinProcessor& processor)
{
    return object ({ { "session", PresetSession (processor).describe() }, { "list", list() } });
}

} // namespace marvokin
