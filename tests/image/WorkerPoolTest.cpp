#include "PixelPlane.h"
#include "ScopedSetting.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Waits for a flag without a fixed pause; false when the deadline passes.
bool waitFor(const std::atomic<bool>& flag, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// Every task runs exactly once, whatever the number of threads, and the work
// of all threads is visible to the caller when Run returns.
TEST(WorkerPool, RunsEveryTaskOnce)
{
    WorkerPool& pool = WorkerPool::Instance();
    ASSERT_GE(pool.Size(), 1);
    for (long long tasks : {0LL, 1LL, 7LL, 5000LL})
        for (int workers : {1, 2, pool.Size(), 64}) {
            std::vector<int> runs((size_t)tasks, 0);
            std::vector<int> slotOfTask((size_t)tasks, -1);
            ASSERT_TRUE(pool.Run(tasks, workers, [&](long long t, int slot) {
                ++runs[(size_t)t];
                slotOfTask[(size_t)t] = slot;
            }));
            for (long long t = 0; t < tasks; ++t) {
                EXPECT_EQ(runs[(size_t)t], 1) << tasks << " tasks, " << workers << " workers, task " << t;
                EXPECT_GE(slotOfTask[(size_t)t], 0);
                EXPECT_LT(slotOfTask[(size_t)t], std::max(1, std::min(workers, pool.Size())));
            }
        }
}

// A task that throws (an allocation that fails) is caught in its worker thread:
// the run reports failure, skips what had not started, and the pool works on.
TEST(WorkerPool, ATaskThatThrowsFailsTheRunInsteadOfTheProcess)
{
    WorkerPool& pool = WorkerPool::Instance();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pool.Run(1, 1, [](long long, int) { throw std::bad_alloc(); }));
    EXPECT_FALSE(pool.Run(3, 3, [](long long, int) { throw std::runtime_error("odd"); }));
    // The tasks after a failure are not started: on one thread that is exact.
    long long ran = 0;
    EXPECT_FALSE(pool.Run(1000, 1, [&](long long t, int) {
        ++ran;
        if (t == 5)
            throw std::bad_alloc();
    }));
    EXPECT_EQ(ran, 6);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("std::bad_alloc"), std::string::npos) << said;
    EXPECT_NE(said.find("odd"), std::string::npos) << said;

    if (pool.Size() > 1) {
        // The throw happens on a helper thread, while the calling thread still
        // works. The failure is recorded only once the exception has unwound,
        // so the calling thread may still start tasks meanwhile: how many is
        // left open here.
        std::atomic<bool> thrown{false};
        bool helperSeen = true;
        testing::internal::CaptureStderr();
        const bool ok = pool.Run(1000, 2, [&](long long, int slot) {
            if (slot != 0) {
                thrown = true;
                throw std::bad_alloc();
            }
            if (!waitFor(thrown))
                helperSeen = false;
        });
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(helperSeen) << "no helper thread took a task";
        EXPECT_FALSE(ok);
        EXPECT_NE(report.find("std::bad_alloc"), std::string::npos);
    }

    long long sum = 0;
    std::vector<long long> parts(100, 0);
    EXPECT_TRUE(pool.Run(100, pool.Size(), [&](long long t, int) { parts[(size_t)t] = t; }));
    sum = std::accumulate(parts.begin(), parts.end(), 0LL);
    EXPECT_EQ(sum, 4950);
}

// A run inside a task, or with the workers capped to one, stays on the calling
// thread instead of waiting for workers that are busy.
TEST(WorkerPool, NestedAndCappedRunsStayOnTheirThread)
{
    WorkerPool& pool = WorkerPool::Instance();
    std::vector<std::vector<int>> inner(8, std::vector<int>(50, 0));
    ASSERT_TRUE(pool.Run(8, pool.Size(), [&](long long t, int) {
        const std::thread::id me = std::this_thread::get_id();
        bool same = true;
        EXPECT_TRUE(pool.Run(50, pool.Size(), [&](long long u, int slot) {
            inner[(size_t)t][(size_t)u] += 1;
            same = same && slot == 0 && std::this_thread::get_id() == me;
        }));
        EXPECT_TRUE(same);
    }));
    for (const auto& row : inner)
        for (int v : row)
            EXPECT_EQ(v, 1);

    const std::thread::id me = std::this_thread::get_id();
    bool here = true;
    {
        ScopedSetting<int> cap([](int n) { return WorkerPool::Instance().SetMaxWorkers(n); }, 1);
        EXPECT_TRUE(
            pool.Run(200, pool.Size(), [&](long long, int) { here = here && std::this_thread::get_id() == me; }));
    }
    EXPECT_TRUE(here);
}

// Bands cover [0, count) exactly once, inner limits on multiples of align, and a
// band that throws makes ForBands report failure.
TEST(WorkerPool, BandsMeetExactlyAndReportFailure)
{
    struct Case
    {
        int count, workers, align;
    } cases[] = {{0, 4, 1}, {1, 4, 1}, {15, 4, 8}, {64, 4, 8}, {1000, 3, 8}, {999, 16, 1}, {12, 1, 1}};
    for (const Case& c : cases) {
        std::vector<int> hits((size_t)c.count, 0);
        std::vector<std::pair<int, int>> bands(64, {-1, -1});
        std::atomic<int> n{0};
        EXPECT_TRUE(PixelPlane::ForBands(c.count, c.workers, c.align, [&](int begin, int end) {
            bands[(size_t)n++] = {begin, end};
            for (int i = begin; i < end; ++i)
                ++hits[(size_t)i];
        }));
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(hits[(size_t)i], 1) << c.count << "/" << c.workers << " at " << i;
        for (int b = 0; b < n; ++b) {
            const auto [begin, end] = bands[(size_t)b];
            EXPECT_TRUE(begin % c.align == 0 || begin == c.count) << begin;
            EXPECT_TRUE(end % c.align == 0 || end == c.count) << end;
        }
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PixelPlane::ForBands(1000, 4, 1, [](int begin, int) {
        if (begin > 0)
            throw std::bad_alloc();
    }));
    EXPECT_FALSE(PixelPlane::ForBands(10, 1, 1, [](int, int) { throw std::bad_alloc(); }));
    testing::internal::GetCapturedStderr();
}
