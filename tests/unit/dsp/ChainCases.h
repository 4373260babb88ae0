#pragma once

// The configurations that the chain (tests/unit/dsp/ClipChain.test.cpp) and the processor around
// it (tests/unit/Chain.test.cpp) are each held to bit for bit against the sample-by-sample model:
// one table for both, so a row added here is heard through both.

#include "ChainModel.h"
#include "TestSignals.h"

#include <vector>

namespace chaincases
{

using chainmodel::Settings;
using testsignals::with;

/** One run: `start` for the first three blocks, `change` from then on, on the shared test signal
    peaking near `level`. */
struct BitExactCase
{
    const char* name;
    Settings start, change;
    float level;
};

/** The block sizes the runs cycle through: single samples, odd sizes, and one block longer than
    the host's largest. */
inline const std::vector<int> bitExactBlockSizes { 512, 1, 7, 64, 333, 4096, 100 };

/** The block index at which a run switches from `start` to `change`. */
constexpr size_t bitExactChangeBlock = 3;

// clang-format off
inline const std::vector<BitExactCase> bitExactCases {
    { "default curve below ceiling", {}, with ([] (Settings& s) { s.driveDb = 6.0f; }), 0.5f },
    { "default curve driven", with ([] (Settings& s) { s.driveDb = 12.0f; }),
      with ([] (Settings& s) { s.driveDb = 3.0f, s.steps = 64; }), 1.0f },
    { "hard", with ([] (Settings& s) { s.curve = 1, s.steps = 40; }),
      with ([] (Settings& s) { s.curve = 1, s.steps = 127, s.outputDb = -6.0f; }), 1.5f },
    { "tanh with mix", with ([] (Settings& s) { s.curve = 2, s.mixPercent = 40.0f; }),
      with ([] (Settings& s) { s.curve = 2, s.mixPercent = 90.0f, s.driveDb = 9.0f; }), 1.0f },
    { "delta", with ([] (Settings& s) { s.delta = true, s.driveDb = 6.0f; }),
      with ([] (Settings& s) { s.delta = true, s.curve = 1; }), 1.0f },
    { "4x", with ([] (Settings& s) { s.osIndex = 1, s.driveDb = 12.0f; }),
      with ([] (Settings& s) { s.osIndex = 1, s.curve = 2, s.driveDb = 0.0f; }), 1.0f },
    { "8x with factor switch", with ([] (Settings& s) { s.osIndex = 2, s.curve = 1; }),
      with ([] (Settings& s) { s.osIndex = 1, s.curve = 1, s.mixPercent = 50.0f; }), 1.2f },
    { "mono low on and moving", with ([] (Settings& s) { s.monoLow = 0.5f, s.driveDb = 6.0f; }),
      with ([] (Settings& s) { s.monoLow = 0.6f, s.osIndex = 2; }), 0.8f },
    { "mono low switching on", {}, with ([] (Settings& s) { s.monoLow = 1.0f, s.curve = 2; }), 0.8f },
    { "bypass fades in", with ([] (Settings& s) { s.driveDb = 12.0f; }),
      with ([] (Settings& s) { s.driveDb = 12.0f, s.bypass = true; }), 1.0f },
    { "bypass fades out", with ([] (Settings& s) { s.bypass = true, s.osIndex = 2; }),
      with ([] (Settings& s) { s.osIndex = 2, s.driveDb = 18.0f; }), 1.0f },
    { "guard at 4x, hard", with ([] (Settings& s) { s.osIndex = 1, s.curve = 1, s.steps = 64, s.guard = true; }),
      with ([] (Settings& s) { s.osIndex = 1, s.curve = 1, s.steps = 90, s.guard = true, s.delta = true; }), 1.5f },
    { "guard switched on at 8x", with ([] (Settings& s) { s.osIndex = 2, s.driveDb = 12.0f; }),
      with ([] (Settings& s) { s.osIndex = 2, s.curve = 2, s.driveDb = 12.0f, s.guard = true; }), 1.0f },
    { "linked at 8x, into left/right", with ([] (Settings& s) { s.stereoMode = 1, s.osIndex = 2, s.driveDb = 12.0f; }),
      with ([] (Settings& s) { s.osIndex = 2, s.curve = 2, s.driveDb = 12.0f; }), 1.0f },
    { "mid/side at 4x with a moving side drive, from linked",
      with ([] (Settings& s) { s.stereoMode = 1, s.osIndex = 1, s.curve = 1, s.driveDb = 9.0f; }),
      with ([] (Settings& s) { s.stereoMode = 2, s.osIndex = 1, s.curve = 1, s.driveDb = 9.0f, s.sideDriveDb = -6.0f, s.guard = true; }),
      1.0f },
    { "left/right into mid/side at 8x", with ([] (Settings& s) { s.osIndex = 2, s.curve = 1, s.driveDb = 6.0f; }),
      with ([] (Settings& s) { s.osIndex = 2, s.curve = 1, s.driveDb = 6.0f, s.stereoMode = 2, s.sideDriveDb = -4.0f; }),
      1.0f },
    { "mid/side out to linked at the host rate",
      with ([] (Settings& s) { s.stereoMode = 2, s.sideDriveDb = 5.0f, s.driveDb = 9.0f, s.guard = true; }),
      with ([] (Settings& s) { s.stereoMode = 1, s.sideDriveDb = 5.0f, s.driveDb = 9.0f, s.guard = true; }), 1.0f },
    { "mid/side with mono low, delta and a moving side drive at 4x",
      with ([] (Settings& s) { s.stereoMode = 2, s.osIndex = 1, s.monoLow = 0.5f, s.curve = 2, s.driveDb = 6.0f; }),
      with ([] (Settings& s) { s.stereoMode = 2, s.osIndex = 1, s.monoLow = 0.5f, s.curve = 2, s.driveDb = 6.0f,
                               s.sideDriveDb = 12.0f, s.delta = true; }),
      1.0f },
    { "linked into left/right with a factor switch",
      with ([] (Settings& s) { s.stereoMode = 1, s.osIndex = 1, s.driveDb = 12.0f; }),
      with ([] (Settings& s) { s.osIndex = 2, s.driveDb = 12.0f, s.mixPercent = 70.0f; }), 1.0f },
};
// clang-format on

} // namespace chaincases
