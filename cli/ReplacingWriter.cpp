#include "ReplacingWriter.h"

#include "StandardStreams.h"

#include <cerrno>
#include <unistd.h>

namespace {

constexpr std::size_t kWriteSize = 64 * 1024;

bool WriteAll(int fd, const char* p, std::size_t left)
{
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Status ReplacingWriter::Open(const std::string& path)
{
    if (path == "-") {
        m_toStdout = true;
        m_open = true;
        // Whatever is written to a standard output that was closed is lost.
        m_stdoutFailed = StandardOutputClosed();
        return Status::Ok();
    }
    const Status opened = m_file.Open(path);
    m_open = opened.ok();
    return opened;
}

void ReplacingWriter::Flush()
{
    if (m_buffer.empty()) return;
    if (!m_toStdout) {
        m_file.Write(m_buffer.data(), m_buffer.size());
    } else if (!m_stdoutFailed && !WriteAll(STDOUT_FILENO, m_buffer.data(), m_buffer.size())) {
        m_stdoutFailed = true;
    }
    m_buffer.clear();
}

void ReplacingWriter::Write(const std::string& text)
{
    if (!m_open) return;
    m_buffer += text;
    // Standard output gets each piece at once: a reader at the other end of a pipe sees
    // every record as soon as it is written.
    if (m_toStdout || m_buffer.size() >= kWriteSize) Flush();
}

Status ReplacingWriter::Commit()
{
    if (!m_open) return Status::Error(StatusCode::WriteFailed);
    Flush();
    m_open = false;
    if (m_toStdout) {
        // The last of it may still be on its way to the device: closing says.
        if (close(STDOUT_FILENO) != 0) m_stdoutFailed = true;
        return m_stdoutFailed ? Status::Error(StatusCode::WriteFailed) : Status::Ok();
    }
    return m_file.Commit();
}
