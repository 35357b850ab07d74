// Numbers typed as text: the whole-token integer that options and up-down fields take,
// and the rules by which the window's fields exchange their settings.
//
// The exchange writes an integer as plain decimal and a double as "%.*g" with 15
// significant digits. It reads back the first 31 characters of a field, allows blanks
// and tabs around the number, and rejects an empty field, anything else after the
// number, and a zero whose text does not start with "0" ("-0" and ".0" are rejected,
// "0.0" is taken). Numbers follow the data files' grammar (NumberScanner). A number
// beyond the double range is rejected, except one no larger than the written form of the
// largest double ("1.79769313486232e+308", rounded up past it), which reads back as the
// largest double with its sign: every text the exchange writes is taken back.
//
// Texts are UTF-8. Every character a number may hold is ASCII, so counting the 31 in
// bytes cuts a field exactly where counting characters would: a field whose first 31
// characters are not all ASCII is rejected either way.
#pragma once

#include <string>
#include <string_view>

// A whole decimal integer with an optional sign, within 32 bits, nothing around it.
bool ParseWholeInt(std::string_view text, int& value);

// The exchange's text of a setting.
std::string ExchangeText(int value);
std::string ExchangeText(double value);

// The exchange's reading of a field; false when the field is rejected (value unchanged).
bool ParseExchangeInt(std::string_view text, int& value);
bool ParseExchangeDouble(std::string_view text, double& value);
