#pragma once

// Regions of a source file compiled for a wider instruction set than the build's baseline, for
// kernels that are chosen at run time (the CPU is asked once, when the library is loaded).
// Only GCC and clang on x86 have them; elsewhere MARVOKIN_TARGET_REGIONS is 0 and the baseline
// kernels run.

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    #define MARVOKIN_TARGET_REGIONS 1

    // The functions that follow are compiled for the instruction set `isa`, until the pop.
    #define MARVOKIN_PRAGMA(text) _Pragma (#text)
    #if defined(__clang__)
        #define MARVOKIN_TARGET_PUSH(isa)                                                                              \
            MARVOKIN_PRAGMA (clang attribute push (__attribute__ ((target (isa))), apply_to = function))
        #define MARVOKIN_TARGET_POP MARVOKIN_PRAGMA (clang attribute pop)
    #else
        #define MARVOKIN_TARGET_PUSH(isa) MARVOKIN_PRAGMA (GCC push_options) MARVOKIN_PRAGMA (GCC target (isa))
        #define MARVOKIN_TARGET_POP MARVOKIN_PRAGMA (GCC pop_options)
    #endif

namespace marvokin
{
/** Whether this processor runs AVX2. */
inline bool cpuHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}
} // namespace marvokin
#else
    #define MARVOKIN_TARGET_REGIONS 0
#endif
