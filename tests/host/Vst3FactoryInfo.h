#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace marvokin::testhost
{

/** One class as a VST3 module's factory describes it, in one of its three forms. */
struct FactoryClass
{
    std::array<uint8_t, 16> cid {};
    std::string category, name, vendor, version, sdkVersion, subCategories;
    uint32_t classFlags = 0;
    int32_t cardinality = 0;
};

/** What the factory of a VST3 bundle says about itself, read with the SDK's module loader. */
struct FactoryDescription
{
    std::string error; // empty when the module loaded
    std::string vendor, url, email;
    int32_t flags = 0;
    std::vector<FactoryClass> plain, extended, unicode; // getClassInfo, getClassInfo2, getClassInfoUnicode
};

FactoryDescription describeFactory (const std::string& bundlePath);

/** What the audio component and the edit controller of a bundle report once initialised. */
struct ComponentDescription
{
    std::string error;
    int audioInputs = -1, audioOutputs = -1, eventInputs = -1, eventOutputs = -1;
    std::array<uint8_t, 16> controllerCid {};
    int programLists = -1;
    std::vector<std::string> programNames; // of the first program list
};

ComponentDescription describeComponent (const std::string& bundlePath);

} // namespace marvokin::testhost
