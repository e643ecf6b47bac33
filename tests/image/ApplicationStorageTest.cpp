/*
 * Checks that a fresh ApplicationStorage holds null pointers, empty directory names and the button
 * codes 1, 2 and 4, and that GetTempDir strips every trailing slash.
 */
#include <gtest/gtest.h>

#include "ApplicationStorage.h"

TEST(ApplicationStorage, StartsEmptyWithTheButtonCodes)
{
    EXPECT_EQ(g_Application, nullptr);
    ApplicationStorage storage;
    EXPECT_EQ(storage.m_p_IconLibrary, nullptr);
    EXPECT_EQ(storage.m_p_QtUtility, nullptr);
    EXPECT_EQ(storage.m_p_Application, nullptr);
    EXPECT_EQ(storage.m_p_Translator, nullptr);
    EXPECT_EQ(storage.m_p_BaseData, nullptr);
    EXPECT_EQ(storage.m_p_ApplicationFrame, nullptr);
    EXPECT_TRUE(storage.m_qs_LastImageDirectory.isEmpty());
    EXPECT_TRUE(storage.m_qs_TempDirectory.isEmpty());
    EXPECT_EQ(storage.m_i_DragButton, 1);
    EXPECT_EQ(storage.m_i_MenuButton, 2);
    EXPECT_EQ(storage.m_i_PipetteButton, 4);
}

TEST(ApplicationStorage, TempDirLosesEveryTrailingSlash)
{
    // A path made only of slashes, such as "/" or "///", becomes empty rather than "/".
    struct { const char* stored; const char* result; } cases[] = {
        {"/home/u/.tessel/", "/home/u/.tessel"}, {"/home/u/.tessel//", "/home/u/.tessel"},
        {"/home/u/.tessel", "/home/u/.tessel"}, {"/", ""}, {"///", ""}, {"", ""}, {"a/b/", "a/b"},
    };
    ApplicationStorage storage;
    for (auto& c : cases) {
        storage.m_qs_TempDirectory = c.stored;
        EXPECT_EQ(storage.GetTempDir(), c.result) << c.stored;
        // GetTempDir returns a trimmed copy and leaves the stored field as it was set.
        EXPECT_EQ(storage.m_qs_TempDirectory, c.stored);
    }
}
