// The names of the files a run writes for its data files: the result file and the
// graph of each data file are named after it, in the folders --output-dir and
// --plot-dir name.
//
// The rule: the data file's name without its folder and without its last extension is
// the stem ("runs/peak.txt" gives "peak"; "-" gives "stdin"); the result file is
// STEM.result.txt and the graph STEM.svg. A stem that an earlier data file of the same
// run already had gets "-2", "-3", … appended: the first of those that no earlier file
// has taken ("a/peak.txt", "b/peak.txt" give "peak", "peak-2"). Stems are given in the
// order of the input, every data file one whether it is read or not, so the names
// depend on the list alone, never on the threads or their timing, and no file of a run
// is written over by another file of the same run. Files of an earlier run are
// replaced.
//
// The names taken are kept as 64-bit hashes, some 20 bytes a file: a stem whose hash
// happens to equal an earlier one's counts as taken and gets a number, so names never
// clash.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The data file's name without folder and last extension; "-" is "stdin". A name that
// ends in "/" (a folder) gives "data".
std::string StemOf(const std::string& dataPath);

// `folder` and `name` joined by one "/".
std::string JoinPath(const std::string& folder, const std::string& name);

class OutputNames {
public:
    // The stem of the next data file of the run, made unique as the rule says.
    std::string Next(const std::string& dataPath);
    // Whether a data file of the run has been given `stem` (a clash of hashes counts).
    bool Taken(const std::string& stem) const;

private:
    // Takes the name; false when it was taken before.
    bool Take(std::uint64_t hash);

    std::vector<std::uint64_t> m_slots;  // open addressing; 0 marks a free slot
    std::size_t m_used = 0;
    // For a stem that clashed: the number to try first at its next clash, so that a
    // thousand "data.txt" in a thousand folders take linear time, not quadratic.
    std::unordered_map<std::uint64_t, int> m_nextNumber;
};
