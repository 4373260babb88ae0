#pragma once

#include <string_view>

namespace marvokin
{

/** The number at the start of `text`, read the same in every locale and without any arithmetic
    that can overflow, however long its digits or exponent: leading white space, an optional sign,
    digits with an optional "." and exponent, or "inf"/"infinity"/"nan" in any case. Text after the
    number is ignored ("-3.5 dB" reads as -3.5). A number too large for a double reads as an
    infinity of its sign, one too close to zero as zero; text that does not start with a number
    reads as 0. */
double readNumberText (std::string_view text) noexcept;

} // namespace marvokin
