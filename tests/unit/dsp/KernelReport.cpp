// Says at the start of every run of a DSP test binary which kernels its block paths take: the
// oversampler's lanes and the loudness meter's filter are chosen from the processor when the code
// is loaded, and the held binaries narrow the choice with the same definitions the code reads.
// The choice is worked out here as the code works it out (Oversampler.cpp, LoudnessMeter.cpp).
#include <gtest/gtest.h>

#include <iostream>
#include <string_view>

namespace
{

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
[[maybe_unused]] bool has (const char* feature)
{
    __builtin_cpu_init();
    if (std::string_view (feature) == "avx2")
        return __builtin_cpu_supports ("avx2");
    if (std::string_view (feature) == "avx2+fma")
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512vbmi2");
}
#else
[[maybe_unused]] bool has (const char*)
{
    return false;
}
#endif

const char* oversamplerKernel()
{
#if ! defined(MARVOKIN_OVERSAMPLER_BASELINE_ONLY)
    #if ! defined(MARVOKIN_OVERSAMPLER_NO_AVX512)
    if (has ("avx512"))
        return "AVX-512";
    #endif
    if (has ("avx2"))
        return "AVX2";
#endif
    return "baseline";
}

const char* loudnessKernel()
{
#if ! defined(MARVOKIN_LOUDNESS_BASELINE_ONLY)
    if (has ("avx2+fma"))
        return "AVX2+FMA";
#endif
    return "baseline";
}

class KernelReport final : public testing::Environment
{
    void SetUp() override
    {
        std::cout << "[ kernels  ] oversampler " << oversamplerKernel() << ", loudness filter " << loudnessKernel()
                  << std::endl;
    }
};

[[maybe_unused]] testing::Environment* const report = testing::AddGlobalTestEnvironment (new KernelReport);

} // namespace
