#include "ApplicationStorage.h"
#include "FileLoader.h"
#include "PixelBuffer.h"
#include "ScopedSetting.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace {
// What the limit is now, read by setting it and putting it straight back.
size_t ScratchLimitNow()
{
    const size_t now = PixelBuffer::SetQuarterTurnScratchLimit(0);
    PixelBuffer::SetQuarterTurnScratchLimit(now);
    return now;
}
} // namespace

// Guards nest, and each puts back what it found, also when its scope is left
// by an exception, as a failed check inside a helper leaves it.
TEST(ScopedSetting, NestedGuardsRestoreWhatTheyFoundOnEveryExit)
{
    const size_t start = ScratchLimitNow();
    {
        ScopedSetting<size_t> outer(PixelBuffer::SetQuarterTurnScratchLimit, 4096);
        EXPECT_EQ(ScratchLimitNow(), 4096u);
        try {
            ScopedSetting<size_t> inner(PixelBuffer::SetQuarterTurnScratchLimit, 0);
            EXPECT_EQ(ScratchLimitNow(), 0u);
            throw std::runtime_error("left early");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(ScratchLimitNow(), 4096u);
    }
    EXPECT_EQ(ScratchLimitNow(), start);
}

// A failure armed for the next task but not used within its scope is
// disarmed there, so it cannot strike a later test's task.
TEST(ScopedSetting, AnUnusedTaskFailureDoesNotOutliveItsScope)
{
    {
        ScopedSetting<long long> fail(WorkerPool::FailTask, 1);
    }
    bool ran = false;
    EXPECT_TRUE(WorkerPool::Instance().Run(1, 1, [&](long long, int) { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(WorkerPool::FailTask(0), 0);
}

// The process-wide pointers tests install (the application record, the file
// dialog) go back to what they were, also past an early exit, so that no
// later test of the program finds one pointing into a finished test.
TEST(ScopedSetting, InstalledPointersGoBackToWhatTheyReplaced)
{
    ApplicationStorage* const before = g_Application;
    FileDialogService* const dialogBefore = FileLoader::GetFileDialogService();
    try {
        ApplicationStorage storage;
        ScopedSetting<ApplicationStorage*> application(g_Application, &storage);
        ScopedSetting<FileDialogService*> noDialog(FileLoader::SetFileDialogService, nullptr);
        {
            ScopedSetting<ApplicationStorage*> none(g_Application, nullptr);
            EXPECT_EQ(g_Application, nullptr);
        }
        EXPECT_EQ(g_Application, &storage);
        EXPECT_EQ(FileLoader::GetFileDialogService(), nullptr);
        throw std::runtime_error("left early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(g_Application, before);
    EXPECT_EQ(FileLoader::GetFileDialogService(), dialogBefore);
}
