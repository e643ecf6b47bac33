/*
 * Checks that QUToolButton takes a 32-pixel icon from the IconLibrary installed through
 * g_Application, caps its size at 38, and uses the text as tooltip. If the icon cannot be loaded,
 * it writes a line to stderr and shows the text instead, with no tooltip and no icon.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "ApplicationStorage.h"
#include "IconLibrary.h"
#include "IconLibraryMemoryData.h"
#include "QUToolButton.h"
#include "WidgetTestApp.h"
#include "ScopedSetting.h"

namespace {
} // namespace

TEST(QUToolButtonTest, ShowsTheIconOrElseItsText)
{
    PlainTestApp();
    ApplicationStorage storage;
    IconLibrary icons(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    storage.m_p_IconLibrary = &icons;
    // ScopedSetting installs the storage for this test only.
    ScopedSetting<ApplicationStorage*> installed(g_Application, &storage);

    QUToolButton undo(nullptr, "Undo", "Undo", 0);
    EXPECT_EQ(undo.toolTip(), "Undo");
    EXPECT_EQ(undo.iconSize(), QSize(32, 32));
    EXPECT_EQ(undo.maximumSize(), QSize(38, 38));
    EXPECT_FALSE(undo.icon().isNull());

    testing::internal::CaptureStderr();
    QUToolButton missing(nullptr, "NoSuchIcon", "Grab Image", 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to load icon NoSuchIcon\n");
    EXPECT_EQ(missing.text(), "Grab Image");
    EXPECT_TRUE(missing.toolTip().isEmpty());
    EXPECT_TRUE(missing.icon().isNull());
}
