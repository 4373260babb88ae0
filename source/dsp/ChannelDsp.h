#pragma once

#include "DelayLine.h"
#include "Oversampler.h"

namespace marvokin
{

/** Signal history of one processed channel: both oversamplers (the chain picks one by factor)
    and the three 20-sample delay lines that keep wet, driven and dry paths aligned. */
struct ChannelDsp
{
    Oversampler os4 { 4 };
    Oversampler os8 { 8 };
    DelayLine wetDelay;
    DelayLine drivenDelay;
    DelayLine dryDelay;

    /** Restarts the wet path from silence: both oversamplers and the wet and driven delays. */
    void resetWetPath() noexcept
    {
        os4.reset();
        os8.reset();
        wetDelay.clear();
        drivenDelay.clear();
    }
};

} // namespace marvokin
