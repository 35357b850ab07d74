/*
 * Checks the text written for a fitted Gaussian: the model formula, a row of parameter names and
 * their values, then one row per point with x, measured y and the model's y. Values are
 * tab-separated and lines end in CRLF. Each test writes into a TempDir and compares the whole file
 * byte for byte.
 */
#include "ResultFileWriter.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The model column follows from these values: at x = 1, 2·exp(-0.5) + 0.5 = 1.713061, and at x =
// 2, 2·exp(-2) + 0.5 = 0.7706706.
std::unique_ptr<FitWorkspace> WorkedExample()
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_param = {2.0, 1.0, 0.0, 0.5};
    ws->m_points[0] = {0.0, 2.5};
    ws->m_points[1] = {1.0, 1.7};
    ws->m_points[2] = {2.0, 0.8};
    ws->m_pointCount = 3;
    return ws;
}

const char kWorkedExampleFile[] =
    "a*exp(-(x-c)*(x-c)/2/b/b)+d\r\n"
    "a\tb\tc\td\r\n"
    "2.000000e+000\t1.000000e+000\t0.000000e+000\t5.000000e-001\r\n"
    "data_x\tdata_y\tgauss_y\r\n"
    "0.000000e+000\t2.500000e+000\t2.500000e+000\r\n"
    "1.000000e+000\t1.700000e+000\t1.713061e+000\r\n"
    "2.000000e+000\t8.000000e-001\t7.706706e-001\r\n";

const char kHeadingsOnly[] =
    "a*exp(-(x-c)*(x-c)/2/b/b)+d\r\n"
    "a\tb\tc\td\r\n"
    "1.000000e+000\t-1.#IND00e+000\t0.000000e+000\t0.000000e+000\r\n"
    "data_x\tdata_y\tgauss_y\r\n";

TEST(WriteResultFile, WritesTheWorkedExampleByteForByte)
{
    TempDir dir;
    const std::string path = dir.File("result.txt");
    ASSERT_TRUE(WriteResultFile(*WorkedExample(), path).ok());
    EXPECT_EQ(ReadWholeFile(path), kWorkedExampleFile);
    // The result must be the only entry in the directory afterwards.
    EXPECT_EQ(dir.Listing(), "result.txt");
}

TEST(WriteResultFile, WithoutPointsOnlyTheHeadingsAreWritten)
{
    TempDir dir;
    auto ws = std::make_unique<FitWorkspace>();
    // Volatile keeps the division at run time, so b is a NaN, and the expected text shows how that
    // NaN is printed.
    volatile double zero = 0.0;
    ws->m_param = {1.0, zero / zero, 0.0, 0.0};
    ASSERT_TRUE(WriteResultFile(*ws, dir.File("r.txt")).ok());
    EXPECT_EQ(ReadWholeFile(dir.File("r.txt")), kHeadingsOnly);
}

TEST(WriteResultFile, ReplacesAnOldFileAndReportsWhereItCannot)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "old");
    ASSERT_TRUE(WriteResultFile(*WorkedExample(), path).ok());
    EXPECT_EQ(ReadWholeFile(path), kWorkedExampleFile);
    // A missing directory gives OpenFailed rather than creating the path.
    EXPECT_EQ(WriteResultFile(*WorkedExample(), dir.File("missing/result.txt")),
              Status::Error(StatusCode::OpenFailed));
}

}  // namespace
