#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace marvokin
{

namespace
{

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/** For a decimal number (as from_chars read it) that does not fit a double: whether it is too
    large rather than too close to zero. Compares the decimal order of its first significant digit
    plus its exponent with zero, on numbers that cannot overflow. */
bool isTooLarge (std::string_view number) noexcept
{
    const auto e = std::min (number.find_first_of ("eE"), number.size());
    const auto mantissa = number.substr (0, e);
    const auto first = mantissa.find_first_of ("123456789");
    if (first == std::string_view::npos)
        return false;

    // 10^(order - 1) <= |mantissa| < 10^order
    const auto point = std::min (mantissa.find ('.'), mantissa.size());
    const auto order =
        first < point ? static_cast<long long> (point - first) : -static_cast<long long> (first - point - 1);

    // Exponents beyond this bound decide the answer on their own sign.
    constexpr long long bound = 1'000'000'000'000LL;
    long long exponent = 0;
    if (e < number.size())
    {
        auto digits = number.substr (e + 1);
        const bool negative = ! digits.empty() && digits.front() == '-';
        if (! digits.empty() && (digits.front() == '+' || digits.front() == '-'))
            digits.remove_prefix (1);
        const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), exponent);
        if (error == std::errc::result_out_of_range || exponent > bound)
            exponent = bound;
        exponent = negative ? -exponent : exponent;
    }
    return order + exponent > 0;
}

} // namespace

double readNumberText (std::string_view text) noexcept
{
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);

    bool negative = false;
    if (! text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix (1);
    }

    // from_chars takes no "+" and reads "-" itself; the sign is applied here instead, so that
    // "+-1" and "--1" read as no number at all.
    double value = 0.0;
    const auto* begin = text.data();
    const auto [end, error] = std::from_chars (begin, begin + text.size(), value, std::chars_format::general);
    if (error == std::errc::invalid_argument || (! text.empty() && text.front() == '-'))
        return 0.0;
    if (error == std::errc::result_out_of_range)
        value = isTooLarge (std::string_view (begin, static_cast<size_t> (end - begin)))
            ? std::numeric_limits<double>::infinity()
            : 0.0;
    return negative ? -value : value;
}

} // namespace marvokin
