// A slow, plain reading of the data files' number grammar, for the harnesses to compare
// the scanner, the reader and the exchange against.
//
// It keeps the whole text in memory, cuts each number out as a string and converts it
// with the C library's strtod in the "C" locale, which rounds correctly however many
// digits a number has. White space, lines (LF, CR LF and CR each end one), the byte-order
// mark at the very start and the Ctrl-Z that ends the input follow the grammar that
// NumberScanner.h describes; nothing here shares code with the scanner.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct ReferenceItem {
    enum Kind { Number, End, NotANumber, TooLarge } kind;
    double value;       // for Number
    std::int64_t line;  // where the item starts
};

// The items of `text` in order, ending with the first End, NotANumber or TooLarge.
std::vector<ReferenceItem> ReferenceScan(std::string_view text);

// Exactly one finite number with only white space around it (the grammar's whole-token
// reading).
bool ReferenceWholeNumber(std::string_view text, double& value);
