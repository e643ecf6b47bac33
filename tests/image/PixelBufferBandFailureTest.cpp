// Transforms whose work runs on the worker pool, with one of the pool's tasks
// failing as an allocation that fails would: a transform into a new buffer
// gives null, one in place leaves the buffer exactly as it was, and the next
// call works as before.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "PixelBuffer.h"
#include "PixelBufferOracle.h"
#include "ScopedSetting.h"
#include "WorkerPool.h"

using Buffer = std::unique_ptr<PixelBuffer>;

namespace
{
// Runs op with the n-th task of the pool failing; true when a task failed,
// as the pool's report on the standard error stream tells.
bool RunWithTaskFailing(long long n, const std::function<void()>& op)
{
    ScopedSetting<long long> fail(WorkerPool::FailTask, n);
    testing::internal::CaptureStderr();
    op();
    const std::string said = testing::internal::GetCapturedStderr();
    return said.find("Worker thread failed") != std::string::npos;
}

// Small buffers only: every run is then one task, and no storage comes from
// the pool's own chunked clearing.
struct Source
{
    int w, h, depth, masks;
};
const Source g_Sources[] = {
    {13, 5, 32, Oracle::Selection | Oracle::Safety | Oracle::Used32},
    {16, 24, 8, Oracle::Selection | Oracle::Used1},
    {9, 17, 1, Oracle::Selection | Oracle::Safety},
};
} // namespace

TEST(PixelBufferBandFailure, NewBufferIsNullWhenABandFails)
{
    struct Case
    {
        const char* name;
        std::function<PixelBuffer*(PixelBuffer*)> make;
    };
    const Case cases[] = {
        {"scale up", [](PixelBuffer* b) { return b->Scale(31, 12); }},
        {"scale down", [](PixelBuffer* b) { return b->Scale(4, 3); }},
        {"rotate", [](PixelBuffer* b) { return b->Rotate(0.4); }},
        {"rotate past a quarter", [](PixelBuffer* b) { return b->Rotate(2.0); }},
        {"cut out the selection", [](PixelBuffer* b) { return b->CreateNewImageFromSelected(nullptr, nullptr); }},
    };
    unsigned seed = 7;
    for (const Source& s : g_Sources)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", depth " + std::to_string(s.depth));
            Buffer b(Oracle::RandomBuffer(s.w, s.h, s.depth, s.masks, seed++));
            Buffer expected(c.make(b.get()));
            ASSERT_NE(expected, nullptr);
            int failed = 0;
            for (long long n = 1;; ++n) {
                ASSERT_LT(n, 20) << "the failure never stopped";
                Buffer result;
                if (!RunWithTaskFailing(n, [&] { result.reset(c.make(b.get())); })) {
                    ASSERT_NE(result, nullptr);
                    EXPECT_EQ(Oracle::Difference(expected.get(), result.get()), "");
                    break;
                }
                ++failed;
                EXPECT_EQ(result, nullptr) << "task " << n << " failed";
            }
            EXPECT_GE(failed, 1) << "no task of the pool ran";
        }
}

TEST(PixelBufferBandFailure, QuarterTurnLeavesTheBufferAsItWasWhenABandFails)
{
    unsigned seed = 70;
    for (const Source& s : g_Sources)
        for (int angle : {90, 270}) {
            SCOPED_TRACE("depth " + std::to_string(s.depth) + ", " + std::to_string(angle));
            Buffer before(Oracle::RandomBuffer(s.w, s.h, s.depth, s.masks, seed++));
            Buffer expected(Oracle::QuarterTurned(before.get(), angle));
            int failed = 0;
            for (long long n = 1;; ++n) {
                ASSERT_LT(n, 20) << "the failure never stopped";
                Buffer b(Oracle::RandomBuffer(s.w, s.h, s.depth, s.masks, seed - 1));
                int turned = -1;
                if (!RunWithTaskFailing(n, [&] { turned = b->Rotate(angle); })) {
                    EXPECT_EQ(turned, 1);
                    EXPECT_EQ(Oracle::Difference(expected.get(), b.get()), "");
                    break;
                }
                ++failed;
                EXPECT_EQ(turned, 0) << "task " << n << " failed";
                EXPECT_EQ(Oracle::Difference(before.get(), b.get()), "") << "task " << n << " failed";
            }
            // The buffer and each mask: at least one run of the pool each.
            EXPECT_GE(failed, 2);
        }
}
