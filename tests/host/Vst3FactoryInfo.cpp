#include "Vst3FactoryInfo.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>
#include <public.sdk/source/vst/hosting/module.h>
#include <public.sdk/source/vst/utility/stringconvert.h>

#include <cstring>

namespace marvokin::testhost
{
namespace
{
template <typename Info>
FactoryClass fromInfo (const Info& info)
{
    FactoryClass c;
    std::memcpy (c.cid.data(), info.cid, 16);
    c.cardinality = info.cardinality;
    if constexpr (std::is_same_v<Info, Steinberg::PClassInfoW>)
    {
        c.category = info.category;
        c.name = VST3::StringConvert::convert (info.name);
        c.vendor = VST3::StringConvert::convert (info.vendor);
        c.version = VST3::StringConvert::convert (info.version);
        c.sdkVersion = VST3::StringConvert::convert (info.sdkVersion);
    }
    else
    {
        c.category = info.category;
        c.name = info.name;
    }
    if constexpr (std::is_same_v<Info, Steinberg::PClassInfo2>)
    {
        c.vendor = info.vendor;
        c.version = info.version;
        c.sdkVersion = info.sdkVersion;
    }
    if constexpr (! std::is_same_v<Info, Steinberg::PClassInfo>)
    {
        c.subCategories = info.subCategories;
        c.classFlags = info.classFlags;
    }
    return c;
}
} // namespace

FactoryDescription describeFactory (const std::string& bundlePath)
{
    using namespace Steinberg;
    FactoryDescription d;

    auto module = VST3::Hosting::Module::create (bundlePath, d.error);
    if (module == nullptr)
        return d;

    const auto& factory = module->getFactory().get();
    PFactoryInfo info {};
    factory->getFactoryInfo (&info);
    d.vendor = info.vendor;
    d.url = info.url;
    d.email = info.email;
    d.flags = info.flags;

    FUnknownPtr<IPluginFactory2> factory2 (factory);
    FUnknownPtr<IPluginFactory3> factory3 (factory);

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo plain {};
        if (factory->getClassInfo (i, &plain) == kResultOk)
            d.plain.push_back (fromInfo (plain));

        PClassInfo2 extended {};
        if (factory2 && factory2->getClassInfo2 (i, &extended) == kResultOk)
            d.extended.push_back (fromInfo (extended));

        PClassInfoW unicode {};
        if (factory3 && factory3->getClassInfoUnicode (i, &unicode) == kResultOk)
            d.unicode.push_back (fromInfo (unicode));
    }
    return d;
}

ComponentDescription describeComponent (const std::string& bundlePath)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    ComponentDescription d;

    auto module = VST3::Hosting::Module::create (bundlePath, d.error);
    if (module == nullptr)
        return d;

    const auto& factory = module->getFactory();
    auto hostContext = owned (new HostApplication());

    for (const auto& info : factory.classInfos())
    {
        if (info.category() != kVstAudioEffectClass)
            continue;

        auto component = factory.createInstance<IComponent> (info.ID());
        if (! component || component->initialize (hostContext) != kResultOk)
        {
            d.error = "cannot create the audio component";
            return d;
        }
        d.audioInputs = component->getBusCount (kAudio, kInput);
        d.audioOutputs = component->getBusCount (kAudio, kOutput);
        d.eventInputs = component->getBusCount (kEvent, kInput);
        d.eventOutputs = component->getBusCount (kEvent, kOutput);

        TUID controllerId {};
        component->getControllerClassId (controllerId);
        std::memcpy (d.controllerCid.data(), controllerId, 16);

        auto controller = factory.createInstance<IEditController> (VST3::UID::fromTUID (controllerId));
        if (controller && controller->initialize (hostContext) == kResultOk)
        {
            // As a host does: the controller learns about the processor through this connection.
            FUnknownPtr<IConnectionPoint> componentPoint (component), controllerPoint (controller);
            if (componentPoint && controllerPoint)
            {
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }

            if (FUnknownPtr<IUnitInfo> units (controller); units)
            {
                d.programLists = units->getProgramListCount();
                ProgramListInfo list {};
                if (d.programLists > 0 && units->getProgramListInfo (0, list) == kResultOk)
                {
                    for (int32 i = 0; i < list.programCount; ++i)
                    {
                        String128 name {};
                        units->getProgramName (list.id, i, name);
                        d.programNames.push_back (VST3::StringConvert::convert (name));
                    }
                }
            }
            if (componentPoint && controllerPoint)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }
            controller->terminate();
        }
        component->terminate();
        break;
    }
    return d;
}

} // namespace marvokin::testhost
