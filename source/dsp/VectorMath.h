#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace marvokin
{

/*  e^x and tanh x in double precision, written once for a plain double and for GCC vectors of
    doubles (vector_size), so that one sample on its own and a lane of a vector go through the
    same operations in the same order and give the same bits. Only adds, multiplies, one divide
    and integer work on the bit patterns: no table, no branch on the value, no fused
    multiply-add (the project compiles with -ffp-contract=off), no fast-math. Over the whole
    double range both are within about one unit in the last place of the C library's results
    (the unit tests measure it); a NaN gives a NaN. */
namespace vmath
{

/** The integer types with the layout of D: `Mask` is what a comparison of two D gives, `Bits`
    the unsigned integers of the same width, on which the bit patterns are worked. */
template <class D>
struct LaneTypes
{
    using Mask = decltype (D {} < D {});
    typedef std::uint64_t Bits __attribute__ ((vector_size (sizeof (D))));
};

template <>
struct LaneTypes<double>
{
    using Mask = bool;
    using Bits = std::uint64_t;
};

template <class D>
using Bits = typename LaneTypes<D>::Bits;

template <class D>
[[gnu::always_inline]] inline D broadcast (double v) noexcept
{
    if constexpr (std::is_same_v<D, double>)
        return v;
    else
    {
        D r;
        for (int i = 0; i < (int) (sizeof (D) / sizeof (double)); ++i)
            r[i] = v;
        return r;
    }
}

/** a where m is set, else b; per lane for vectors. */
template <class M, class D>
[[gnu::always_inline]] inline D select (const M& m, const D& a, const D& b) noexcept
{
    return m ? a : b;
}

template <class D>
[[gnu::always_inline]] inline Bits<D> toBits (const D& x) noexcept
{
    return std::bit_cast<Bits<D>> (x);
}

template <class D>
[[gnu::always_inline]] inline D fromBits (const Bits<D>& b) noexcept
{
    return std::bit_cast<D> (b);
}

namespace detail
{
constexpr double invLn2 = 1.4426950408889634074;
// ln 2 in two parts; the first has its low 21 bits clear, so n * ln2Hi is exact for |n| < 2^21.
constexpr double ln2Hi = 6.93147180369123816490e-01;
constexpr double ln2Lo = 1.90821492927058770002e-10;
// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer, which then sits in
// the low bits of the sum's pattern.
constexpr double roundingShift = 0x1.8p52;
constexpr std::uint64_t roundingShiftBits = std::bit_cast<std::uint64_t> (roundingShift);
constexpr std::uint64_t signBit = 0x8000000000000000ull;
constexpr std::uint64_t exponentBias = 1023;
constexpr int mantissaBits = 52;

/** q(r) with e^r = 1 + r + r^2 q(r) on |r| <= ln 2 / 2: a degree-10 polynomial interpolating
    at Chebyshev nodes, whose own error is below 1e-18 relative, far under a double's rounding.
    Evaluated in pairs of terms and powers of r^2 rather than one term after the other, so that
    the chain of dependent operations is a third as long. */
template <class D>
[[gnu::always_inline]] inline D expTail (const D& r) noexcept
{
    const D r2 = r * r;
    const D r4 = r2 * r2;
    const D r8 = r4 * r4;
    const D c01 = r * 0.1666666666666667 + 0.5;
    const D c23 = r * 0.008333333333326112 + 0.04166666666666667;
    const D c45 = r * 0.0001984126987490126 + 0.001388888888888373;
    const D c67 = r * 2.7557255297969643e-06 + 2.4801587325605324e-05;
    const D c89 = r * 2.5105259538448494e-08 + 2.755727357010214e-07;
    const D c0to3 = c23 * r2 + c01;
    const D c4to7 = c67 * r2 + c45;
    const D c8to10 = r2 * 2.0914717341716378e-09 + c89;
    return (c4to7 * r4 + c0to3) + c8to10 * r8;
}

/** x split as n ln 2 + r with n an integer and |r| <= about ln 2 / 2, for |x| < 2^20:
    e^x = 2^n (1 + poly), where poly = e^r - 1 is also given unrounded as the exact rHi plus a
    small tail. n is returned as an integer in the low bits of `n` (two's complement). */
template <class D>
struct Reduced
{
    D nReal, poly, rHi, tail;
    Bits<D> n;
};

template <class D>
[[gnu::always_inline]] inline Reduced<D> reduce (const D& x) noexcept
{
    const D shifted = x * invLn2 + roundingShift;
    const D n = shifted - roundingShift;
    const D rHi = x - n * ln2Hi;
    const D rLo = n * ln2Lo;
    const D r = rHi - rLo;
    const D tail = (r * r) * expTail (r);
    return { n, r + tail, rHi, tail - rLo, toBits (shifted) - roundingShiftBits };
}

/** 2^n for an integer n from -1022 to 1023 given in the low bits of `n`. */
template <class D>
[[gnu::always_inline]] inline D powerOfTwo (const Bits<D>& n) noexcept
{
    return fromBits<D> ((n + exponentBias) << mantissaBits);
}
} // namespace detail

/** e^x for every double: 0 below about -745.13, infinity above about 709.78. */
template <class D>
[[gnu::always_inline]] inline D exp (const D& argument) noexcept
{
    using namespace detail;

    // Beyond these the result is 0 or infinity anyway; a NaN fails both comparisons and stays.
    D x = select (argument < -746.0, broadcast<D> (-746.0), argument);
    x = select (x > 710.0, broadcast<D> (710.0), x);

    // 2^n in two factors, each a normal number, so that a result which overflows or is
    // subnormal is still rounded only once, by the last multiply.
    const Reduced<D> red = reduce (x);
    const Bits<D> half = toBits (red.nReal * 0.5 + roundingShift) - roundingShiftBits;
    return ((red.poly + 1.0) * powerOfTwo<D> (half)) * powerOfTwo<D> (red.n - half);
}

/** e^x for x <= 0 where results below e^-40 (about 4e-18) do not matter: the same bits as exp
    from -40 up to 0, and e^-40 below -40 (a NaN gives a NaN). Cheaper than exp, as 2^n is a
    normal number throughout and one multiply by it suffices; for a curve that subtracts the
    result, scaled by at most 1, from 1.0, anything below 2^-54 gives the same double. */
template <class D>
[[gnu::always_inline]] inline D expOfNonPositive (const D& argument) noexcept
{
    using namespace detail;

    const D x = select (argument < -40.0, broadcast<D> (-40.0), argument);
    const Reduced<D> red = reduce (x);
    return (red.poly + 1.0) * powerOfTwo<D> (red.n);
}

/** tanh x for every double, from e^(-2|x|) - 1 so that small arguments keep their precision. */
template <class D>
[[gnu::always_inline]] inline D tanh (const D& x) noexcept
{
    using namespace detail;

    const Bits<D> xBits = toBits (x);
    D y = fromBits<D> (xBits & ~signBit) * -2.0;

    // Below -40, e^y - 1 rounds to -1 and the result to 1.
    y = select (y < -40.0, broadcast<D> (-40.0), y);

    // e^y -+ 1 = (2^n -+ 1) + 2^n rHi + 2^n tail, n from -58 to 0, each summed as a rounded
    // part and its exact rounding error (the first term is the larger one; 2^n -+ 1 is exact
    // down to n = -53, below which e^y - 1 rounds to -1 anyway).
    const Reduced<D> red = reduce (y);
    const D scale = powerOfTwo<D> (red.n);
    const D scaledR = scale * red.rHi;
    const D scaledTail = scale * red.tail;
    const auto sumWithError = [&] (const D& big, D& low)
    {
        const D head = big + scaledR;
        const D rest = (scaledR - (head - big)) + scaledTail;
        const D sum = head + rest;
        low = rest - (sum - head);
        return sum;
    };
    D em1Low, denLow;
    const D em1 = sumWithError (scale - 1.0, em1Low);
    const D den = sumWithError (scale + 1.0, denLow);

    // tanh |x| = -(e^y - 1) / (e^y + 1) with e^y - 1 <= 0, from the rounded quotient q and a
    // first-order correction for the two low parts, using 1 / (e^y + 1) = (1 + q) / 2.
    // (0 - em1) keeps tanh(+0) = +0.
    const D q = (0.0 - em1) / den;
    const D magnitude = q - (em1Low + q * denLow) * ((1.0 + q) * 0.5);
    return fromBits<D> (toBits (magnitude) | (xBits & signBit));
}

/** tanh x for x >= 0 (a NaN gives a NaN) to within about 4e-16 of the exact value, absolute
    rather than relative: for a curve that scales the result by at most 1 and adds it to a
    constant of at least 2^-7, where that is far below a float's step. As tanh above, without
    carrying the rounding errors of e^-2x -+ 1 along: a quarter fewer operations. */
template <class D>
[[gnu::always_inline]] inline D tanhOfNonNegative (const D& x) noexcept
{
    using namespace detail;

    // Below -40, e^y - 1 rounds to -1 and the result to 1.
    D y = x * -2.0;
    y = select (y < -40.0, broadcast<D> (-40.0), y);

    // e^y -+ 1 = (2^n -+ 1) + 2^n poly, n from -58 to 0 (2^n -+ 1 exact down to n = -53, below
    // which e^y - 1 rounds to -1 anyway).
    const Reduced<D> red = reduce (y);
    const D scale = powerOfTwo<D> (red.n);
    const D scaledPoly = scale * red.poly;
    const D em1 = (scale - 1.0) + scaledPoly;
    const D den = (scale + 1.0) + scaledPoly;
    return (0.0 - em1) / den;
}

} // namespace vmath
} // namespace marvokin
