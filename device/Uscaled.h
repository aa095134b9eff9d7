#pragma once
// Scaled amounts: the register takes money, quantities and rates as integers in fixed units
// (a scale of 100 for hundredths, 10000 for ten-thousandths).
#include <cstdint>
#include <optional>
#include <type_traits>

// value x scale rounded to the nearest whole unit, halves to the even neighbour, so that every
// value shown from the register is written back unchanged; nullopt when the value is not finite
// or the rounded result lies outside min .. max. The range is checked before any integer is made.
std::optional<int64_t> ScaledToDevice(double value, int64_t scale, int64_t min, int64_t max);

// The same over the unsigned 64-bit range of the register's amounts.
std::optional<uint64_t> ScaledToDeviceUnsigned(double value, int64_t scale, uint64_t min, uint64_t max);

// The same, into an integer type of the register's record, over the type's whole range unless narrowed.
template <typename T>
std::optional<T> ScaledToDevice(double value, int64_t scale, T min, T max)
{
    // uint64 bounds beyond INT64_MAX would wrap negative in the int64 rounding
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(uint64_t)) {
        return ScaledToDeviceUnsigned(value, scale, min, max);
    } else {
        const auto r = ScaledToDevice(value, scale, static_cast<int64_t>(min), static_cast<int64_t>(max));
        if (!r) return std::nullopt;
        return static_cast<T>(*r);
    }
}

// A raw register value in screen units.
double ScaledFromDevice(int64_t raw, int64_t scale);
// An unsigned 64-bit register amount in screen units.
double UnsignedScaledFromDevice(uint64_t raw, int64_t scale);
