#pragma once

#include "dsp/Constants.h"
#include "dsp/ParamSnapshot.h"
#include "dsp/StereoMode.h"
#include "dsp/TransferCurves.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace marvokin
{

/** Every parameter, in creation order: the order hosts list them in. New parameters go at the end. */
enum class Param : int
{
    driveDb,
    thresholdSteps,
    curve,
    oversampling,
    outputDb,
    monoLow,
    mix,
    delta,
    bypass,
    guard,
    truePeak,
    stereoMode,
    sideDriveDb,
    count
};

inline constexpr int kNumParams = (int) Param::count;

/** The framework parameter class a parameter is made of. */
enum class ParamKind
{
    decimal, // float with a range and an interval
    integer,
    choice, // the value is the index of one of `choices`
    toggle
};

/** How a parameter's value reads as text (see ParameterText.h). */
enum class ParamText
{
    decibels, // "+3.5 dB"
    integer,  // "100"
    choice,   // the choice's name
    hertz,    // the mono-low frequency, "120 Hz" or "Off"
    percent,  // "37.5 %"
    onOff     // the framework's switch text
};

/** One parameter: what hosts see of it and where the audio path takes its value. */
struct ParamSpec
{
    Param param;
    const char* id; // never changes: hosts store projects and automation under it
    const char* name;
    ParamKind kind;
    float start = 0.0f, end = 1.0f, interval = 0.0f; // in the parameter's own units
    float defaultValue = 0.0f;                       // a choice's index; a toggle's 0 or 1
    ParamText text = ParamText::onOff;
    std::span<const char* const> choices {};
    /** A saved state without this parameter comes from a version that did not have it: restoring
        it sets the default, the sound that project was made with. The first nine keep their value
        when a state lacks them. */
    bool addedAfterFirstRelease = false;
    /** Puts a finite value into the snapshot. Integers and choices arrive truncated and inside
        [start, end]. */
    void (*store) (ParamSnapshot&, float) noexcept = nullptr;
};

/** Every ID is created with this version hint. */
inline constexpr int kParamVersionHint = 1;

// clang-format off
inline constexpr std::array<ParamSpec, kNumParams> kParams { {
    { Param::driveDb, "drive_db", "Drive", ParamKind::decimal, -6.0f, 24.0f, 0.1f, 0.0f, ParamText::decibels, {}, false,
      [] (ParamSnapshot& s, float v) noexcept { s.driveDb = v; } },
    { Param::thresholdSteps, "threshold_steps", "Threshold", ParamKind::integer, 1.0f, 127.0f, 1.0f, 100.0f, ParamText::integer, {}, false,
      [] (ParamSnapshot& s, float v) noexcept { s.thresholdSteps = (int) v; } },
    { Param::curve, "curve", "Curve", ParamKind::choice, 0.0f, (float) (numCurves - 1), 1.0f, (float) curveDefault, ParamText::choice, curveNames, false,
      [] (ParamSnapshot& s, float v) noexcept { s.curve = (int) v; } },
    { Param::oversampling, "oversampling", "Oversampling", ParamKind::choice, 0.0f, (float) (osFactorNames.size() - 1), 1.0f, 0.0f, ParamText::choice, osFactorNames, false,
      [] (ParamSnapshot& s, float v) noexcept { s.osFactor = osFactorTable[(size_t) v]; } },
    { Param::outputDb, "output_db", "Output", ParamKind::decimal, -12.0f, 12.0f, 0.1f, 0.0f, ParamText::decibels, {}, false,
      [] (ParamSnapshot& s, float v) noexcept { s.outputDb = v; } },
    { Param::monoLow, "mono_low", "Mono Low", ParamKind::decimal, 0.0f, 1.0f, 0.001f, 0.0f, ParamText::hertz, {}, false,
      [] (ParamSnapshot& s, float v) noexcept { s.monoLow = v; } },
    { Param::mix, "mix", "Mix", ParamKind::decimal, 0.0f, 100.0f, 0.1f, 100.0f, ParamText::percent, {}, false,
      [] (ParamSnapshot& s, float v) noexcept { s.mix = v * 0.01f; } },
    { Param::delta, "delta", "Delta", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, ParamText::onOff, {}, false,
      [] (ParamSnapshot& s, float v) noexcept { s.delta = v > 0.5f; } },
    { Param::bypass, "bypass", "Bypass", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, ParamText::onOff, {}, false,
      [] (ParamSnapshot& s, float v) noexcept { s.bypass = v >= 0.5f; } },
    { Param::guard, "guard", "Guard", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, ParamText::onOff, {}, true,
      [] (ParamSnapshot& s, float v) noexcept { s.guard = v > 0.5f; } },
    { Param::truePeak, "true_peak", "True Peak", ParamKind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, ParamText::onOff, {}, true,
      [] (ParamSnapshot& s, float v) noexcept { s.truePeak = v > 0.5f; } },
    { Param::stereoMode, "stereo_mode", "Stereo Mode", ParamKind::choice, 0.0f, (float) (numStereoModes - 1), 1.0f, (float) stereoLeftRight, ParamText::choice, stereoModeNames, true,
      [] (ParamSnapshot& s, float v) noexcept { s.stereoMode = (int) v; } },
    { Param::sideDriveDb, "side_drive_db", "Side Drive", ParamKind::decimal, kSideDriveMinDb, kSideDriveMaxDb, 0.1f, 0.0f, ParamText::decibels, {}, true,
      [] (ParamSnapshot& s, float v) noexcept { s.sideDriveDb = v; } },
} };
// clang-format on

constexpr const ParamSpec& spec (Param p) noexcept
{
    return kParams[(size_t) p];
}

constexpr const char* paramId (Param p) noexcept
{
    return spec (p).id;
}

/** The row for `id`, or null. */
constexpr const ParamSpec* findSpec (std::string_view id) noexcept
{
    for (const auto& row : kParams)
        if (id == row.id)
            return &row;
    return nullptr;
}

namespace detail
{
consteval bool tableIsWellFormed()
{
    for (size_t i = 0; i < kParams.size(); ++i)
    {
        const auto& row = kParams[i];
        if ((size_t) row.param != i || row.store == nullptr || ! (row.start < row.end))
            return false;
        if (! (row.defaultValue >= row.start && row.defaultValue <= row.end))
            return false;
        const bool isChoice = row.kind == ParamKind::choice;
        if (isChoice != (row.text == ParamText::choice))
            return false;
        if (isChoice && (row.choices.size() != (size_t) row.end + 1 || row.start < 0.0f || row.start > 0.0f))
            return false;
        for (size_t j = 0; j < i; ++j)
            if (std::string_view (row.id) == kParams[j].id)
                return false;
    }
    return true;
}
} // namespace detail

static_assert (detail::tableIsWellFormed(),
               "each row sits at its Param's index, with a store function, a default in range, unique IDs, and a "
               "choice's names matching its range");

namespace paramIds
{
/** Every parameter ID, in creation order. */
inline constexpr std::array<const char*, kNumParams> all = []
{
    std::array<const char*, kNumParams> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = kParams[i].id;
    return ids;
}();
} // namespace paramIds

} // namespace marvokin
