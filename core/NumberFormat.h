// The printed form of numbers.
//
// FormatLe gives what the program prints for "%le": a sign only for negative values
// (never for minus zero), one digit, ".", six digits, "e", the exponent's sign and
// exactly three exponent digits, as in 1.000000e+000. The digits come from a double
// rounding: the value is first converted to 17 correctly rounded significant digits,
// and that digit string is then rounded half-up to seven. Values that are not finite
// print as fixed markers: 1.#INF00e+000, -1.#INF00e+000, -1.#IND00e+000 (the indefinite
// not-a-number), [-]1.#QNAN0e+000 and [-]1.#SNAN0e+000.
//
// FormatG gives "%.*g" from the same digit string: `precision` significant digits,
// trailing zeros dropped, the exponent form (with three exponent digits) below 1e-4 and
// from 10 to the precision up. The window's fields use it at precision 15.
//
// Both are independent of the C locale.
#pragma once

#include <string>

std::string FormatLe(double value);
std::string FormatG(double value, int precision);

// Appends FormatLe(value) to out without a temporary string.
void AppendLe(std::string& out, double value);
