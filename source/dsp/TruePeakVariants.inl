// A true-peak kernel (the file MARVOKIN_TP_KERNEL names) compiled twice, inside the includer's
// unnamed namespace: `baseline` in 128-bit registers (4 lanes), which every x86-64 processor
// runs, and, unless the build holds the kernels to the baseline, `avx2` in 256-bit registers
// (8 lanes), chosen at run time through `useAvx2`. AVX2 only, no FMA, so no multiply and add are
// fused and every path gives the same bits. MARVOKIN_TP_AVX2 says whether the second exists.

#define MARVOKIN_TP_NAMESPACE baseline
#define MARVOKIN_TP_LANES 4
#include MARVOKIN_TP_KERNEL
#undef MARVOKIN_TP_NAMESPACE
#undef MARVOKIN_TP_LANES

#if MARVOKIN_TARGET_REGIONS && ! defined(MARVOKIN_TRUE_PEAK_BASELINE_ONLY)
    #define MARVOKIN_TP_AVX2 1
MARVOKIN_TARGET_PUSH ("avx2")
    #define MARVOKIN_TP_NAMESPACE avx2
    #define MARVOKIN_TP_LANES 8
    #include MARVOKIN_TP_KERNEL
    #undef MARVOKIN_TP_NAMESPACE
    #undef MARVOKIN_TP_LANES
MARVOKIN_TARGET_POP

const bool useAvx2 = cpuHasAvx2();
#else
    #define MARVOKIN_TP_AVX2 0
#endif
