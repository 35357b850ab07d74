#include "FileList.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

// The length of the name on a line of `length` bytes: without its line end, a line feed
// or a carriage return and a line feed (a list written on Windows).
std::size_t NameLength(const char* line, ssize_t length)
{
    std::size_t n = static_cast<std::size_t>(length);
    if (n > 0 && line[n - 1] == '\n') {
        --n;
        if (n > 0 && line[n - 1] == '\r') --n;
    }
    return n;
}

}  // namespace

FileList::FileList(std::vector<std::string> paths) : m_paths(std::move(paths))
{
    m_total = static_cast<long long>(m_paths.size());
}

FileList::~FileList()
{
    if (m_ownsList) std::fclose(m_list);
    std::free(m_line);
}

Status FileList::Open(const std::string& listPath,
                      const std::function<void(const std::string&)>& visit)
{
    m_ownsList = listPath != "-";
    m_list = m_ownsList ? std::fopen(listPath.c_str(), "rb") : stdin;
    if (m_list == nullptr) {
        m_ownsList = false;
        return m_status = Status::Error(StatusCode::OpenFailed);
    }
    struct stat st;
    if (fstat(fileno(m_list), &st) != 0 || S_ISDIR(st.st_mode)) {
        return m_status = Status::Error(StatusCode::OpenFailed);
    }
    if (!S_ISREG(st.st_mode)) {
        m_total.reset();
        return Status::Ok();
    }
    // A regular file is counted first, as the lines that Next will give, and read again.
    const long long before = ftello(m_list);
    long long names = 0;
    ssize_t length;
    while ((length = getline(&m_line, &m_lineCapacity, m_list)) >= 0) {
        const std::size_t name = NameLength(m_line, length);
        if (name == 0) continue;
        ++names;
        if (visit) visit(std::string(m_line, name));
    }
    if (std::ferror(m_list) || fseeko(m_list, before, SEEK_SET) != 0) {
        return m_status = Status::Error(StatusCode::OpenFailed);
    }
    *m_total += names;
    return Status::Ok();
}

bool FileList::Next(std::string& path)
{
    if (m_nextPath < m_paths.size()) {
        path = std::move(m_paths[m_nextPath++]);
        ++m_given;
        return true;
    }
    if (m_list == nullptr || !m_status.ok()) return false;
    ssize_t length;
    while ((length = getline(&m_line, &m_lineCapacity, m_list)) >= 0) {
        const std::size_t name = NameLength(m_line, length);
        if (name == 0) continue;
        path.assign(m_line, name);
        ++m_given;
        // More names than were counted: the list has grown since, and its length is
        // known again only at its end.
        if (m_total && m_given > *m_total) m_total.reset();
        return true;
    }
    if (std::ferror(m_list)) m_status = Status::Error(StatusCode::OpenFailed);
    // The end of the list: now the total is known, whatever the list was.
    m_total = m_given;
    return false;
}
