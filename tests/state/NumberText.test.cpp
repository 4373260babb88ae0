#include "state/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

constexpr double inf = std::numeric_limits<double>::infinity();

struct NumberCase
{
    std::string text;
    double value; // NaN: reads as NaN
};

const NumberCase numberCases[] {
    { "6.5", 6.5 },
    { "-2.0", -2.0 },
    { "+90", 90.0 },
    { " \t\n80", 80.0 },
    { ".25", 0.25 },
    { "1.", 1.0 },
    { "6.5e0", 6.5 },
    { "8E1", 80.0 },
    { "90.0e+00", 90.0 },
    { "-3.5 dB", -3.5 },
    { "1e", 1.0 },
    { "", 0.0 },
    { "abc", 0.0 },
    { "-", 0.0 },
    { "+-1", 0.0 },
    { "--1", 0.0 },
    { "0x10", 0.0 },
    { "inf", inf },
    { "-Infinity", -inf },
    { "nan", std::numeric_limits<double>::quiet_NaN() },
    { "1e308", 1e308 },
    { "1e309", inf },
    { "-1e309", -inf },
    { "1e-400", 0.0 },
    { "6.0333333333333333e+30833333333333333333333", inf },
    { "-6e-30833333333333333333333", -0.0 },
    { "1e99999999999999999999999999999999999999", inf },
    { "0." + std::string (400, '0') + "1e+800", inf },
    { "0." + std::string (400, '0') + "1e+50", 0.0 },
    { std::string (400, '1') + "e-50", inf },
    { std::string (400, '1') + "e-800", 0.0 },
    { std::string (400, '1'), inf },
};

void PrintTo (const NumberCase& row, std::ostream* os)
{
    *os << '"' << row.text.substr (0, 60) << '"';
}

class NumberText : public testing::TestWithParam<NumberCase>
{
};

} // namespace

TEST_P (NumberText, ReadsWithoutOverflow)
{
    const auto& row = GetParam();
    const auto value = marvokin::readNumberText (row.text);
    if (std::isnan (row.value))
        EXPECT_TRUE (std::isnan (value)) << value;
    else
        EXPECT_EQ (value, row.value);
}

INSTANTIATE_TEST_SUITE_P (Cases, NumberText, testing::ValuesIn (numberCases));
