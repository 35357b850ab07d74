// A slow, obviously correct rendering of the printed number forms, for the format
// harness to compare FormatLe and FormatG against.
//
// The double is expanded into its exact decimal value with big-integer arithmetic
// (a double is an integer times a power of two, so its expansion is finite), rounded
// to 17 significant digits (ties to even: the exact value decides), and that digit
// string rounded half-up to the digits printed, as NumberFormat.h describes. The texts
// are then put together by the rules of "%le" and "%.*g" with three exponent digits, and
// the markers for values that are not finite are spelt out from the description.
#pragma once

#include <string>

std::string ReferenceLe(double value);
std::string ReferenceG(double value, int precision);

// The exact decimal expansion of a finite, non-zero |value|: digits without leading
// zeros, and the power of ten of the last one (value = digits × 10^scale).
void ExactDecimal(double value, std::string& digits, int& scale);
