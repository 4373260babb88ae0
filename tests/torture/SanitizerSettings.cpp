#include "SanitizerSettings.h"

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
    #define MARVOKIN_ASAN 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define MARVOKIN_ASAN 1
    #endif
#endif

#if defined(MARVOKIN_ASAN)
// Loading the system's WebKitGTK (JUCE does it for the web view) runs its libraries' initialisers,
// which keep a few allocations for the life of the process; they are no leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:juce::WebKitSymbols::WebKitSymbols\n";
}

// The slow unwinder, so that allocation stacks reach through system libraries built without
// frame pointers and the suppression above can see where they came from.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif

namespace marvokin::torture
{

void keepLeakCheckToThisProcess()
{
#if defined(MARVOKIN_ASAN)
    // The runtime read its options at start-up; this changes only what children will read.
    const char* current = std::getenv ("ASAN_OPTIONS");
    const std::string options = (current != nullptr ? std::string (current) + ":" : std::string()) + "detect_leaks=0";
    setenv ("ASAN_OPTIONS", options.c_str(), 1);
#endif
}

} // namespace marvokin::torture
