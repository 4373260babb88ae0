#include "ParameterText.h"

#include "dsp/MonoLowCrossover.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace marvokin
{
namespace
{

// Parameter texts are the same in every locale: "." as separator, no grouping.
std::string decimalText (float value)
{
    char text[64];
    const double v = (double) value + 0.0; // turns -0 into +0
    const auto result = std::to_chars (text, text + sizeof (text), v, std::chars_format::fixed, 1);
    return std::string (text, result.ptr);
}

/** `text` without surrounding white space, in lower case (ASCII), with the minus sign U+2212 as "-". */
std::string normalised (std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text.substr (i, 3) == "\xe2\x88\x92")
        {
            out += '-';
            i += 2;
            continue;
        }
        out += (char) std::tolower ((unsigned char) text[i]);
    }
    const auto isSpace = [] (char c) { return std::isspace ((unsigned char) c) != 0; };
    out.erase (out.begin(), std::find_if_not (out.begin(), out.end(), isSpace));
    out.erase (std::find_if_not (out.rbegin(), out.rend(), isSpace).base(), out.end());
    return out;
}

struct NumberAndUnit
{
    double number = 0.0;
    std::string unit;
};

/** A number (sign, digits, one "." or "," and digits; no exponent), spaces, then a unit of
    letters and "%" only; nothing else. */
std::optional<NumberAndUnit> splitNumberAndUnit (const std::string& t)
{
    size_t i = 0;
    std::string digits;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        digits += t[i++];
    size_t intDigits = 0, fracDigits = 0;
    for (; i < t.size() && std::isdigit ((unsigned char) t[i]); ++i, ++intDigits)
        digits += t[i];
    if (i < t.size() && (t[i] == '.' || t[i] == ','))
    {
        digits += '.';
        for (++i; i < t.size() && std::isdigit ((unsigned char) t[i]); ++i, ++fracDigits)
            digits += t[i];
    }
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    while (i < t.size() && std::isspace ((unsigned char) t[i]))
        ++i;
    NumberAndUnit result;
    result.unit = t.substr (i);
    if (! std::all_of (result.unit.begin(), result.unit.end(),
                       [] (char c) { return (c >= 'a' && c <= 'z') || c == '%'; }))
        return std::nullopt;
    if (digits.front() == '+')
        digits.erase (0, 1);
    if (std::from_chars (digits.data(), digits.data() + digits.size(), result.number).ec != std::errc())
        return std::nullopt;
    return result;
}

} // namespace

std::string valueText (ParamText text, float value)
{
    switch (text)
    {
        case ParamText::decibels:
        {
            std::string shown (value > 0.0f ? "+" : "");
            return shown.append (decimalText (value)).append (" dB");
        }
        case ParamText::hertz:
            if (value < kMonoLowOffBelow)
                return "Off";
            return std::to_string ((long long) std::nearbyint (monoLowFrequency (value))) + " Hz";
        case ParamText::percent: return decimalText (value) + " %";
        case ParamText::integer:
        case ParamText::choice:
        case ParamText::onOff: break;
    }
    return decimalText (value);
}

std::optional<float> valueFromText (const ParamSpec& row, std::string_view text)
{
    const auto t = normalised (text);

    if (row.kind == ParamKind::choice)
    {
        for (size_t i = 0; i < row.choices.size(); ++i)
            if (normalised (row.choices[i]) == t)
                return (float) i;
        return std::nullopt;
    }
    if (row.text == ParamText::hertz && t == "off")
        return 0.0f;

    const auto read = splitNumberAndUnit (t);
    if (! read)
        return std::nullopt;
    const double n = read->number;
    const auto& unit = read->unit;

    switch (row.text)
    {
        case ParamText::decibels: return unit.empty() || unit == "db" ? std::optional ((float) n) : std::nullopt;
        case ParamText::percent: return unit.empty() || unit == "%" ? std::optional ((float) n) : std::nullopt;
        case ParamText::integer:
            // Steps as the knob shows them, or a level: a unit of dB, or a number no step can be.
            if (unit == "db" || unit == "dbfs" || (unit.empty() && n <= 0.0))
                return (float) std::round (kCeilingStepsPerFullScale * std::pow (10.0, n / 20.0));
            return unit.empty() ? std::optional ((float) n) : std::nullopt;
        case ParamText::hertz:
        {
            const double hz = unit == "khz" ? 1000.0 * n : (unit.empty() || unit == "hz") ? n : -1.0;
            if (unit != "khz" && unit != "hz" && ! unit.empty())
                return std::nullopt;
            if (hz <= 0.0)
                return 0.0f;
            const double position = std::log (hz / kMonoLowLowestHz) / std::log (kMonoLowHighestHz / kMonoLowLowestHz);
            return (float) std::max ((double) kMonoLowOffBelow, position);
        }
        case ParamText::choice:
        case ParamText::onOff: break;
    }
    return std::nullopt;
}

} // namespace marvokin
