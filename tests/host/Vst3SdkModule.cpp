// The VST3 SDK's own module loader, which JUCE's hosting code does not compile. The SDK's base
// classes it relies on come from JUCE's VST3 hosting build in the same library.
#include <public.sdk/source/vst/hosting/module.cpp>
#include <public.sdk/source/vst/hosting/module_linux.cpp>
