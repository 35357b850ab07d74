// Refusing outputs that would overwrite an input or another output of the same run.
//
// Two paths name the same file when both exist and have the same device and inode
// (links followed), or when neither exists and they name the same entry of the same
// folder. A run refuses, before anything is written, every output named on the command
// line (the report file, -o, --plot) that is another of them, a data file named on the
// command line or the list that --files-from reads, and every result file or graph that
// --output-dir or --plot-dir would hold that is one of those, or a data file of the run.
//
// Data files are looked at in the order of the run, each with the stem its outputs get
// (OutputNames): the command line's and those of a list in a regular file before the run
// starts, those of a list in a pipe as they come (a clash found then stops the run there,
// before anything of that file is written; earlier files' outputs cannot be taken back).
// Looking costs a stat only where an overlap is possible at all: a data file against the
// report only when a report file already exists, and against the output folders only
// when its name ends as their files' names do (".result.txt", ".svg").
#pragma once

#include "CommandLine.h"
#include "OutputNames.h"

#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// What tells one file from another.
struct FileIdentity {
    bool known = false;   // false: neither the file nor its folder could be looked at
    bool exists = false;  // the file itself, links followed
    dev_t device = 0;     // of the file when it exists, else of its folder
    ino_t inode = 0;
    std::string name;  // the entry's name in its folder, when the file does not exist
};

FileIdentity IdentityOf(const std::string& path);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

class OutputGuard {
public:
    explicit OutputGuard(const FitOptions& options);

    // The outputs named on the command line against each other, the command line's
    // data files and the list. The reason for standard error (the output first), or
    // empty.
    std::string CheckFixed() const;

    // The next data file of the run, whose outputs in the folders got `stem` from
    // `names` (empty: none). The reason why its outputs, or the report, must not be
    // written, or empty.
    std::string CheckFile(const std::string& input, const std::string& stem,
                          const OutputNames& names);

    // Whether anything needs looking at: an output named on the command line, or a folder
    // of outputs.
    bool Guarding() const { return !m_fixed.empty() || !m_outputDir.empty() || !m_plotDir.empty(); }

private:
    struct Fixed {
        std::string path;
        FileIdentity identity;
    };
    // The entry of `path` when it lies in the folder `folder` (by identity): its name.
    bool InFolder(const std::string& path, const FileIdentity& folder, std::string& name);

    std::vector<Fixed> m_fixed;          // the report file, -o, --plot
    std::vector<std::string> m_inputs;   // the command line's data files and the list
    std::string m_outputDir, m_plotDir;  // empty: not used
    FileIdentity m_outputFolder, m_plotFolder;
    // Stems whose result file (or graph) would be a fixed output or a data file seen:
    // what it would overwrite, and whether that is a data file.
    struct Victim {
        std::string path;
        bool input = false;
    };
    std::unordered_map<std::string, Victim> m_takenResult, m_takenPlot;
    // The last folder looked at and what it is: data files mostly share folders.
    std::string m_lastFolder;
    FileIdentity m_lastFolderIdentity;
};
