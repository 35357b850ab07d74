#include "BatchInterrupts.h"

#include <initializer_list>
#include <pthread.h>

namespace {

// The signal that tells the waiting thread the batch has ended. It is held in every
// thread of the batch and sent to that thread alone.
int EndSignal() { return SIGRTMAX; }

// The signal's default action, in the calling thread: for the signals here, the end of
// the process.
void RaiseWithDefaultAction(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
}

}  // namespace

BatchInterrupts::BatchInterrupts()
{
    sigemptyset(&m_set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&m_set, signal);
    sigset_t held = m_set;
    sigaddset(&held, EndSignal());
    pthread_sigmask(SIG_BLOCK, &held, &m_saved);
    m_waiter = std::thread([this] { Wait(); });
}

BatchInterrupts::~BatchInterrupts()
{
    Stop();
    pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
}

void BatchInterrupts::Stop()
{
    if (!m_waiter.joinable()) return;
    m_done = true;
    pthread_kill(m_waiter.native_handle(), EndSignal());
    m_waiter.join();
}

void BatchInterrupts::Wait()
{
    sigset_t waited = m_set;
    sigaddset(&waited, EndSignal());
    while (!m_done) {
        int signal = 0;
        if (sigwait(&waited, &signal) != 0 || signal == EndSignal()) continue;
        int none = 0;
        if (m_signal.compare_exchange_strong(none, signal)) continue;
        // The second: the default action, now.
        RaiseWithDefaultAction(signal);
    }
}

int BatchInterrupts::EndAsSignalled()
{
    const int signal = m_signal.load();
    if (signal == 0) return 0;
    Stop();
    RaiseWithDefaultAction(signal);
    return 128 + signal;
}
