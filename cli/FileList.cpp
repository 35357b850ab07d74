#include "FileList.h"

#include <cstdlib>
#include <sys/stat.h>

FileList::FileList(std::vector<std::string> paths) : m_paths(std::move(paths))
{
    m_total = static_cast<long long>(m_paths.size());
}

FileList::~FileList()
{
    if (m_ownsList) std::fclose(m_list);
    std::free(m_line);
}

Status FileList::Open(const std::string& listPath)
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
        if (!(length == 0 || (length == 1 && m_line[0] == '\n'))) ++names;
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
        if (length > 0 && m_line[length - 1] == '\n') --length;
        if (length == 0) continue;
        path.assign(m_line, static_cast<std::size_t>(length));
        ++m_given;
        return true;
    }
    if (std::ferror(m_list)) m_status = Status::Error(StatusCode::OpenFailed);
    // The end of the list: now the total is known, whatever the list was.
    m_total = m_given;
    return false;
}
