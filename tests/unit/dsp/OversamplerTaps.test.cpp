#include "dsp/OversamplerTaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>

namespace
{
struct TableCase
{
    const char* name;
    std::span<const double> taps;
    int factor;
};

const TableCase tables[] { { "taps4x", marvokin::taps::taps4x, 4 }, { "taps8x", marvokin::taps::taps8x, 8 } };

// The tables come from the power series of I0 in double precision; published check values
// computed another way may differ in the last bits, so compare to 15 significant digits.
void expectTap (double actual, double expected)
{
    EXPECT_NEAR (actual, expected, std::fabs (expected) * 1e-15);
}
} // namespace

TEST (OversamplerTaps, CheckValuesAroundTheCentre)
{
    const auto& t4 = marvokin::taps::taps4x;
    expectTap (t4[40], 0.2499997883264106);
    expectTap (t4[39], 0.22427214340555035);
    expectTap (t4[41], 0.22427214340555035);
    expectTap (t4[38], 0.15688421800763314);
    expectTap (t4[42], 0.15688421800763314);
    expectTap (t4[37], 0.07263766297080537);
    expectTap (t4[43], 0.07263766297080537);
    EXPECT_NEAR (t4[0], -5.1e-22, 0.1e-22);

    const auto& t8 = marvokin::taps::taps8x;
    expectTap (t8[80], 0.12499989882476144);
    expectTap (t8[79], 0.12170253458418752);
    expectTap (t8[81], 0.12170253458418752);
}

TEST (OversamplerTaps, SymmetricUnitSumWithZerosAtMultiplesOfTheFactor)
{
    for (const auto& table : tables)
    {
        SCOPED_TRACE (table.name);
        const int n = (int) table.taps.size();
        const int centre = 10 * table.factor;
        ASSERT_EQ (n, 2 * centre + 1);

        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (table.taps[(size_t) i], table.taps[(size_t) (n - 1 - i)]) << "tap " << i;
            sum += table.taps[(size_t) i];

            if (i != centre && (i - centre) % table.factor == 0)
            {
                EXPECT_LT (std::fabs (table.taps[(size_t) i]), 1e-16) << "tap " << i;
            }
        }
        EXPECT_NEAR (sum, 1.0, 1e-15);
    }
}
