#pragma once

#include "ParameterTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace marvokin
{

/** The text hosts show for `value` of a parameter whose text is decibels ("+3.5 dB", "0.0 dB",
    "-6.0 dB"), hertz ("Off" below kMonoLowOffBelow, else the mono-low frequency to the nearest
    hertz: "120 Hz") or percent ("37.5 %"). One decimal, "." whatever the locale, never shortened.
    The other kinds keep the framework's own texts. */
std::string valueText (ParamText text, float value);

/** Reads what a user types for a parameter, as the page's typed fields read it: a number with
    an optional sign ("-", "+" or the minus sign U+2212) and "." or "," as the decimal point, then
    an optional unit. Decibels take "dB"; percent "%"; mono-low "Hz", "kHz" or "Off" (any
    frequency from the lowest up switches it on); the threshold its steps, or a level in dB or
    dBFS (also a bare number at or below 0) to the nearest step; a choice its name in any case.
    Case and surrounding spaces do not matter. Gives the value in the parameter's own units, not
    yet clamped to its range, or nothing for a text that is not a value of this parameter. On/off
    parameters are left to the framework's reading. */
std::optional<float> valueFromText (const ParamSpec& row, std::string_view text);

} // namespace marvokin
