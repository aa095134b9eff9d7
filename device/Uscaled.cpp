#include "device/Uscaled.h"

#include <cmath>

namespace {

// Rounds to the nearest integer, ties to the even one, whatever the floating-point rounding mode.
double RoundHalfEven(double x)
{
    const double below = std::floor(x);
    const double rest = x - below;
    if (rest > 0.5) return below + 1.0;
    if (rest < 0.5) return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

}

std::optional<int64_t> ScaledToDevice(double value, int64_t scale, int64_t min, int64_t max)
{
    if (scale <= 0 || min > max) return std::nullopt;
    const double product = value * static_cast<double>(scale);
    if (!std::isfinite(product)) return std::nullopt;
    const double rounded = RoundHalfEven(product);
    // static_cast<double>(max) + 1.0 is exact at INT64_MAX (2^63), so `<` keeps the result representable
    if (!(rounded >= static_cast<double>(min) && rounded < static_cast<double>(max) + 1.0)) return std::nullopt;
    return static_cast<int64_t>(rounded);
}

std::optional<uint64_t> ScaledToDeviceUnsigned(double value, int64_t scale, uint64_t min, uint64_t max)
{
    if (scale <= 0 || min > max) return std::nullopt;
    const double product = value * static_cast<double>(scale);
    if (!std::isfinite(product)) return std::nullopt;
    const double rounded = RoundHalfEven(product);
    // 2^64 is exact in a double: below it every whole double converts to uint64 without wrapping
    constexpr double TwoTo64 = 18446744073709551616.0;
    if (!(rounded >= 0.0 && rounded < TwoTo64)) return std::nullopt;
    const auto result = static_cast<uint64_t>(rounded);
    if (result < min || result > max) return std::nullopt;
    return result;
}

double UnsignedScaledFromDevice(uint64_t raw, int64_t scale)
{
    return scale > 0 ? static_cast<double>(raw) / static_cast<double>(scale) : 0.0;
}

double ScaledFromDevice(int64_t raw, int64_t scale)
{
    return scale > 0 ? static_cast<double>(raw) / static_cast<double>(scale) : 0.0;
}
