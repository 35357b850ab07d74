// Running kurvalin-fit with a terminal as its standard output and standard error, as a
// user at a shell does: a pseudo-terminal, whose other end the test reads until the
// tool is done.
#pragma once

#include <functional>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TerminalRun {
    int exitCode = -1;
    std::string screen;  // everything written to the terminal
};

// `meanwhile` runs in the test while the tool runs (it may block, for example to fill a
// FIFO the tool reads).
inline TerminalRun RunFitToolOnTerminal(const std::vector<std::string>& args,
                                        const std::function<void()>& meanwhile = {})
{
    std::vector<std::string> all{KURVALIN_FIT_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    TerminalRun run;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return run;
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (meanwhile) meanwhile();
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the tool has closed its end
        run.screen.append(buffer, static_cast<std::size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
