#include "NumberScanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A stream over text in memory, read through the file interface in chunks as a file is.
FilePtr MemoryFile(std::string& text)
{
    return FilePtr(fmemopen(text.data(), text.size(), "rb"));
}

// Lines are counted in 64 bits: a file of more than 2^31 line ends names the true line.
// The counter starts just below 2^31, as if that many lines had gone before.
TEST(NumberScanner, LineNumbersGoBeyond32Bits)
{
    const std::int64_t start = (std::int64_t(1) << 31) - 10;
    std::string text = "1\n\r\n\r" + std::string(12, '\n') + "2.5\n\nx";
    FilePtr file = MemoryFile(text);
    NumberScanner scanner(file.get(), start);
    double value = 0;
    ASSERT_EQ(scanner.Next(value), NumberScanner::Result::Number);
    EXPECT_EQ(scanner.line(), start);
    ASSERT_EQ(scanner.Next(value), NumberScanner::Result::Number);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(scanner.line(), start + 14);  // the CR before the twelve LFs pairs with one
    ASSERT_EQ(scanner.Next(value), NumberScanner::Result::NotANumber);
    EXPECT_EQ(scanner.line(), (std::int64_t(1) << 31) + 6);
}

}  // namespace
