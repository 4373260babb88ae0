#pragma once

namespace marvokin::torture
{

/** Under AddressSanitizer (scripts/test-asan), child processes inherit its runtime through the
    environment: the web view's helper, which loads the instrumented bundle, and WebKit's own
    processes. Turns leak checking off for them (their leaks are WebKit's, and the checker cannot
    trace WebKit's sandboxed processes); this process keeps the options it started with. Does
    nothing in other builds. Call before any child process starts. */
void keepLeakCheckToThisProcess();

} // namespace marvokin::torture
