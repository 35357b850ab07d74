/*
 * Refuses any output that would overwrite a data file, the list of files or another output,
 * comparing files by identity rather than by spelling. A file that exists is known by its device
 * and inode. A file not yet made is known by its folder's device and inode plus its own name, so
 * two spellings of one new path match. The constructor records the fixed report, result and plot
 * paths and the inputs, and reserves the stems those outputs take in the output folders.
 * CheckFixed compares these once; CheckFile then runs for each data file with its outputs' stem,
 * reserving the stems that data files in those folders take.
 */
#include "OutputGuard.h"

#include "FileFit.h"

#include <sys/stat.h>

namespace {

constexpr const char* kResultSuffix = ".result.txt";
constexpr const char* kPlotSuffix = ".svg";

// The folder part of a path: "a/b" gives "a", "/b" gives "/", and a bare name gives ".", the
// current folder.
std::string FolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Strictly longer: a name that is just the suffix, such as ".svg", leaves no stem and does not
// count.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "<output>: <input> を上書きするので書きません" and the like.
std::string Overwrites(const std::string& output, const std::string& other, bool otherIsInput)
{
    return ShownName(output) + ": " + (otherIsInput ? "データファイル " : "ほかの出力 ") +
           ShownName(other) +
           (otherIsInput ? " を上書きするので書きません" : " と同じファイルなので書きません");
}

}  // namespace

// known stays false when neither the path nor its folder can be stat'ed, and SameFile then matches
// such an identity with nothing.
FileIdentity IdentityOf(const std::string& path)
{
    FileIdentity id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.known = id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    if (stat(FolderOf(path).c_str(), &st) == 0) {
        id.known = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.name = NameOf(path);
    }
    return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    // An existing file's name stays empty and its exists flag is set, so it never matches a file
    // still to be made in the same folder.
    return a.known && b.known && a.exists == b.exists && a.device == b.device &&
           a.inode == b.inode && a.name == b.name;
}

OutputGuard::OutputGuard(const FitOptions& options)
{
    // Empty paths and standard output ("-") name no file that could collide.
    for (const std::string* path : {&options.reportPath, &options.outputPath, &options.plotPath}) {
        if (!path->empty() && *path != "-") m_fixed.push_back({*path, IdentityOf(*path)});
    }
    for (const std::string& input : options.dataPaths) {
        if (input != "-") m_inputs.push_back(input);
    }
    if (!options.filesFrom.empty() && options.filesFrom != "-")
        m_inputs.push_back(options.filesFrom);
    m_outputDir = options.outputDir;
    m_plotDir = options.plotDir;
    if (!m_outputDir.empty()) m_outputFolder = IdentityOf(m_outputDir);
    if (!m_plotDir.empty()) m_plotFolder = IdentityOf(m_plotDir);
    // A fixed output in an output folder, named as a result file or a graph there, keeps
    // that stem from the data files.
    for (const Fixed& fixed : m_fixed) {
        std::string name;
        if (!m_outputDir.empty() && EndsWith(fixed.path, kResultSuffix) &&
            InFolder(fixed.path, m_outputFolder, name)) {
            // Marked false, as held by another output rather than a data file; this picks the
            // wording of CheckFile's refusal.
            m_takenResult[name.substr(0, name.size() - std::string(kResultSuffix).size())] = {
                fixed.path, false};
        }
        if (!m_plotDir.empty() && EndsWith(fixed.path, kPlotSuffix) &&
            InFolder(fixed.path, m_plotFolder, name)) {
            m_takenPlot[name.substr(0, name.size() - std::string(kPlotSuffix).size())] = {
                fixed.path, false};
        }
    }
}

bool OutputGuard::InFolder(const std::string& path, const FileIdentity& folder, std::string& name)
{
    const std::string folderPath = FolderOf(path);
    // The last folder's identity is kept between calls, so paths in one folder cost one stat; an
    // identity that could not be found is looked up again.
    if (folderPath != m_lastFolder || !m_lastFolderIdentity.known) {
        m_lastFolder = folderPath;
        m_lastFolderIdentity = IdentityOf(folderPath);
    }
    name = NameOf(path);
    return SameFile(m_lastFolderIdentity, folder);
}

std::string OutputGuard::CheckFixed() const
{
    for (std::size_t k = 0; k < m_fixed.size(); ++k) {
        for (std::size_t j = 0; j < k; ++j) {
            // Only earlier outputs are compared, so each pair is checked once and the later one is
            // named.
            if (SameFile(m_fixed[k].identity, m_fixed[j].identity)) {
                return Overwrites(m_fixed[k].path, m_fixed[j].path, false);
            }
        }
        for (const std::string& input : m_inputs) {
            if (SameFile(m_fixed[k].identity, IdentityOf(input))) {
                return Overwrites(m_fixed[k].path, input, true);
            }
        }
    }
    return std::string();
}

std::string OutputGuard::CheckFile(const std::string& input, const std::string& stem,
                                   const OutputNames& names)
{
    if (input != "-") {
        // Only a file that exists can be an existing output.
        for (const Fixed& fixed : m_fixed) {
            if (fixed.identity.exists && SameFile(fixed.identity, IdentityOf(input))) {
                return Overwrites(fixed.path, input, true);
            }
        }
        // A data file in an output folder, named as a file there would be: that stem's
        // output is refused, whether given before (to a file before it) or after.
        std::string name;
        const std::string resultSuffix = kResultSuffix, plotSuffix = kPlotSuffix;
        if (!m_outputDir.empty() && EndsWith(input, resultSuffix) &&
            InFolder(input, m_outputFolder, name)) {
            const std::string key = name.substr(0, name.size() - resultSuffix.size());
            // The stem already belongs to an earlier data file, whose output there would replace
            // this file. Otherwise the stem is reserved, and a later file with it is refused
            // below.
            if (names.Taken(key)) return Overwrites(JoinPath(m_outputDir, name), input, true);
            m_takenResult[key] = {input, true};
        }
        if (!m_plotDir.empty() && EndsWith(input, plotSuffix) &&
            InFolder(input, m_plotFolder, name)) {
            const std::string key = name.substr(0, name.size() - plotSuffix.size());
            if (names.Taken(key)) return Overwrites(JoinPath(m_plotDir, name), input, true);
            m_takenPlot[key] = {input, true};
        }
    }
    // An empty stem means no outputs named after the data file, so there is nothing reserved to
    // clash with.
    if (!stem.empty()) {
        if (!m_outputDir.empty()) {
            const auto taken = m_takenResult.find(stem);
            if (taken != m_takenResult.end()) {
                return Overwrites(JoinPath(m_outputDir, stem + kResultSuffix), taken->second.path,
                                  taken->second.input);
            }
        }
        if (!m_plotDir.empty()) {
            const auto taken = m_takenPlot.find(stem);
            if (taken != m_takenPlot.end()) {
                return Overwrites(JoinPath(m_plotDir, stem + kPlotSuffix), taken->second.path,
                                  taken->second.input);
            }
        }
    }
    return std::string();
}
