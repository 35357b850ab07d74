// The names of a run's output files: stems from data file names, and the numbers that
// keep them apart.
#include "OutputNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct NamesCase {
    const char* name;
    std::vector<std::string> paths;  // the data files of one run, in input order
    std::vector<std::string> stems;  // the stems they get
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class OutputNamesRun : public testing::TestWithParam<NamesCase> {};

TEST_P(OutputNamesRun, GivesTheStemsInInputOrder)
{
    OutputNames names;
    std::vector<std::string> stems;
    for (const std::string& path : GetParam().paths) stems.push_back(names.Next(path));
    EXPECT_EQ(stems, GetParam().stems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputNamesRun,
    testing::Values(
        NamesCase{"FolderAndLastExtensionGo",
                  {"runs/a/peak.txt", "b.tar.gz", "/abs/c", "d."},
                  {"peak", "b.tar", "c", "d"}},
        NamesCase{"HiddenNamesKeepTheirDot", {".peak", "dir/.x.txt"}, {".peak", ".x"}},
        NamesCase{"StandardInputAndFolders", {"-", "dir/", "./-"}, {"stdin", "data", "-"}},
        NamesCase{"SameNameInTwoFolders",
                  {"a/peak.txt", "b/peak.txt", "c/peak.dat"},
                  {"peak", "peak-2", "peak-3"}},
        NamesCase{"ANumberedNameTakenEarlier",
                  {"peak-2.txt", "a/peak.txt", "b/peak.txt"},
                  {"peak-2", "peak", "peak-3"}},
        NamesCase{"ANumberedNameTakenLater",
                  {"a/peak.txt", "b/peak.txt", "peak-2.txt"},
                  {"peak", "peak-2", "peak-2-2"}},
        NamesCase{"TheSameFileTwice", {"x.txt", "x.txt", "x.txt"}, {"x", "x-2", "x-3"}}),
    [](const testing::TestParamInfo<NamesCase>& info) { return info.param.name; });

// Many files, many of the same name: every stem distinct, the table growing as it must,
// and each clash of a name continuing where the last one stopped.
TEST(OutputNames, ManyClashesStayDistinct)
{
    OutputNames names;
    std::set<std::string> seen;
    for (int i = 0; i < 20000; ++i) {
        const std::string path = "run" + std::to_string(i) + "/" +
                                 (i % 2 == 0 ? "data.txt" : "f" + std::to_string(i) + ".txt");
        EXPECT_TRUE(seen.insert(names.Next(path)).second) << path;
    }
    EXPECT_EQ(names.Next("last/data.txt"), "data-10001");
}

TEST(OutputNames, JoinPathPutsOneSlash)
{
    EXPECT_EQ(JoinPath("out", "a.svg"), "out/a.svg");
    EXPECT_EQ(JoinPath("out/", "a.svg"), "out/a.svg");
    EXPECT_EQ(JoinPath("/", "a.svg"), "/a.svg");
}

}  // namespace
