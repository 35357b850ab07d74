/*
 * GuardStandardStreams runs once at start, reopening closed descriptors 0 to 2 on /dev/null and
 * recording whether output was closed; StandardOutput then writes through stdio, marking any short
 * write or closed output as failed, and Finish flushes and closes.
 */
#include "StandardStreams.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Set once, before any other thread runs.
bool g_outputClosed = false;

}  // namespace

void GuardStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0) continue;
        if (fd == STDOUT_FILENO) g_outputClosed = true;
        // open gives the lowest free descriptor: this one.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) close(null);
    }
}

bool StandardOutputClosed() { return g_outputClosed; }

void StandardOutput::Write(const std::string& text)
{
    m_used = true;
    if (StandardOutputClosed() || std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        m_failed = true;
    }
}

bool StandardOutput::Finish()
{
    // Nothing written means nothing could be lost, and stdout is left open.
    if (!m_used) return true;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) m_failed = true;
    if (std::fclose(stdout) != 0) m_failed = true;
    return !m_failed;
}
