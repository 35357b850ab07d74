// Work on many threads, results in item order, with a bounded window.
#include "OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct OrderCase {
    const char* name;
    int threads;
    std::size_t window;
    int items;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class RunInOrderCase : public testing::TestWithParam<OrderCase> {};

// Items take uneven times (later ones often finish first), yet every result arrives in
// order, each exactly once, and never more than `window` items are taken ahead of the
// last one delivered.
TEST_P(RunInOrderCase, DeliversInItemOrderWithinTheWindow)
{
    const OrderCase& c = GetParam();
    int produced = 0;
    std::atomic<int> mostAhead{0};
    std::atomic<int> delivered{0};
    std::vector<int> order;
    std::vector<int> threadsSeen(static_cast<std::size_t>(c.threads), 0);

    const std::function<bool(int&)> next = [&](int& item) {
        if (produced == c.items) return false;
        item = produced++;
        const int now = produced - delivered.load();
        if (now > mostAhead) mostAhead = now;
        return true;
    };
    const std::function<std::string(int, int&)> work = [&](int thread, int& item) {
        ++threadsSeen[static_cast<std::size_t>(thread)];
        std::this_thread::sleep_for(std::chrono::microseconds((item * 7919) % 13 * 50));
        return "r" + std::to_string(item);
    };
    const std::function<void(std::string&)> deliver = [&](std::string& result) {
        order.push_back(std::stoi(result.substr(1)));
        ++delivered;
    };
    RunInOrder<int, std::string>(c.threads, c.window, next, work, deliver, [] {});

    ASSERT_EQ(order.size(), static_cast<std::size_t>(c.items));
    for (int i = 0; i < c.items; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    // The result being handed to `deliver` already counts as delivered, so one more item
    // than the window may have been taken before `deliver` has counted it here.
    EXPECT_LE(mostAhead.load(), static_cast<int>(c.window) + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunInOrderCase,
                         testing::Values(OrderCase{"OneThread", 1, 4, 50},
                                         OrderCase{"FourThreadsWideWindow", 4, 64, 300},
                                         OrderCase{"FourThreadsWindowOfOne", 4, 1, 60},
                                         OrderCase{"MoreThreadsThanItems", 8, 16, 3},
                                         OrderCase{"NoItems", 3, 8, 0}),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                             return info.param.name;
                         });

// The tick keeps coming while a slow item holds every result back.
TEST(RunInOrder, TicksWhileWaiting)
{
    int produced = 0;
    int ticks = 0;
    RunInOrder<int, int>(
        2, 4,
        [&](int& item) {
            item = produced;
            return produced++ < 1;
        },
        [](int, int& item) {
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            return item;
        },
        [](int&) {}, [&] { ++ticks; });
    EXPECT_GE(ticks, 3);
}

// Results wait for a run of them to be ready, but not for a list that waits: here the
// list gives its second item only once the first result has been delivered.
TEST(RunInOrder, DeliversWhatIsReadyWhileTheListWaits)
{
    std::mutex mutex;
    std::condition_variable changed;
    int produced = 0;
    bool firstDelivered = false;
    bool listWaitedInVain = false;
    std::vector<int> order;
    RunInOrder<int, int>(
        1, 16,
        [&](int& item) {
            if (produced == 1) {
                std::unique_lock<std::mutex> lock(mutex);
                if (!changed.wait_for(lock, std::chrono::seconds(5),
                                      [&] { return firstDelivered; })) {
                    listWaitedInVain = true;
                }
            }
            item = produced;
            return produced++ < 2;
        },
        [](int, int& item) { return item; },
        [&](int& result) {
            order.push_back(result);
            std::lock_guard<std::mutex> lock(mutex);
            firstDelivered = true;
            changed.notify_all();
        },
        [] {});
    EXPECT_FALSE(listWaitedInVain);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

}  // namespace
