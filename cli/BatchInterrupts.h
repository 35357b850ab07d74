// The interrupts of a batch: the signals a user or a system sends to stop a program
// (SIGINT from Ctrl-C, SIGTERM from kill or a scheduler, SIGHUP from a closed terminal,
// SIGQUIT) are held in every thread and taken by one thread of their own, so that no
// signal ends the process in the middle of a save. The first one asks the batch to stop:
// it takes no more files, lets those under way finish, and writes what it has. A second
// one ends the process at once, as the signal would have (a save cut short then leaves at
// most a temporary name, which the next save into its folder removes).
//
// Made on the batch's first thread before any other starts, so that every thread the
// batch starts inherits the held signals; destroyed after they have ended.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

class BatchInterrupts {
public:
    BatchInterrupts();
    ~BatchInterrupts();
    BatchInterrupts(const BatchInterrupts&) = delete;
    BatchInterrupts& operator=(const BatchInterrupts&) = delete;

    // The first signal taken, or 0.
    int Signal() const { return m_signal.load(); }

    // Ends the process as the first signal would have, once the batch has stopped cleanly:
    // its default action, with the signals no longer held. Returns (with 128 + the signal,
    // for the exit status) only if the signal does not end the process.
    int EndAsSignalled();

private:
    void Wait();
    // Ends the waiting thread.
    void Stop();

    sigset_t m_set;
    sigset_t m_saved;
    std::atomic<int> m_signal{0};
    std::atomic<bool> m_done{false};
    std::thread m_waiter;
};
