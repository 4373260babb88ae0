#pragma once

namespace marvokin
{

/** The parameter values in force for one block, read once at the block boundary. */
struct ParamSnapshot
{
    int curve = 0;            // 0 "Default", 1 "Hard", 2 "Tanh"
    int thresholdSteps = 100; // ceiling in 128ths of full scale, 1..127
    float driveDb = 0.0f;
    int osFactor = 1; // 1, 4 or 8
    float outputDb = 0.0f;
    float monoLow = 0.0f; // control position 0..1; off below kMonoLowOffBelow
    bool delta = false;
    float mix = 1.0f; // wet share 0..1
    bool bypass = false; // the input, delayed by the latency, crossfaded in
    bool guard = false;  // the oversampled wet signal held at the curve's ceiling
    bool truePeak = false; // the output held at the guard's ceiling in true peak, with a look-ahead

    // How a stereo pair meets the curve: 0 "Left/Right", 1 "Linked", 2 "Mid/Side" (StereoMode.h);
    // in mid/side the side's drive in dB relative to the mid's.
    int stereoMode = 0;
    float sideDriveDb = 0.0f;
};

} // namespace marvokin
