// Work on a stream of items by several threads, with the results handed on in the
// order of the items, whatever the threads and their timing.
//
// RunInOrder takes items one at a time from `next` (called by one thread at a time, in
// order, so it may read a list and give numbers or names that depend on the order), lets
// `threads` threads run `work` on them, and hands each result to `deliver` on the
// calling thread, in item order. Only a bounded window of items is ever in flight or
// waiting: a thread takes item k only once item k − window has been delivered, so
// memory does not grow with the number of items. Results are handed on in runs: the
// calling thread is woken when half a window of them is ready in order, when the items
// have ended, or after a tenth of a second, and not at every item (waking it costs
// more than a small fit). `tick` runs on the calling thread after each run and at least
// every tenth of a second, for a progress display.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

template <typename Item, typename Result>
void RunInOrder(int threads, std::size_t window, const std::function<bool(Item&)>& next,
                const std::function<Result(int thread, Item& item)>& work,
                const std::function<void(Result& result)>& deliver,
                const std::function<void()>& tick)
{
    std::mutex mutex;
    std::condition_variable changed;
    // pending[k] is the result of item delivered + k, once it is done; the first `ready`
    // of them are all done.
    std::deque<std::optional<Result>> pending;
    std::size_t ready = 0;
    std::size_t delivered = 0;
    std::size_t taken = 0;
    bool ended = false;
    if (window < 1) window = 1;
    const std::size_t run = (window + 1) / 2;

    // Items are taken by one thread at a time, under a lock of their own: `next` may
    // wait on a slow list without holding up the results of the others.
    std::mutex taking;
    auto serve = [&](int thread) {
        for (;;) {
            std::unique_lock<std::mutex> take(taking);
            Item item{};
            {
                // Waiting only here, before an item is taken, never while one is held:
                // the item that holds the window back is always being worked on.
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return ended || taken < delivered + window; });
                if (ended) return;
            }
            const bool got = next(item);
            std::size_t index = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!got) {
                    ended = true;
                    changed.notify_all();
                    return;
                }
                index = taken++;
                pending.emplace_back();
            }
            take.unlock();
            Result result = work(thread, item);
            std::lock_guard<std::mutex> lock(mutex);
            pending[index - delivered].emplace(std::move(result));
            while (ready < pending.size() && pending[ready]) ++ready;
            if (ready >= run || ended) changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(serve, t);

    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
            return ready >= run || (ended && (ready > 0 || delivered == taken));
        });
        if (ended && delivered == taken) break;
        // Whatever is ready in order, also after a time-out: a slow list or a slow item
        // does not hold back the results before it.
        while (ready > 0) {
            Result result = std::move(*pending.front());
            pending.pop_front();
            --ready;
            ++delivered;
            changed.notify_all();
            lock.unlock();
            deliver(result);
            lock.lock();
        }
        lock.unlock();
        tick();
        lock.lock();
    }
    lock.unlock();
    for (std::thread& t : pool) t.join();
}
