/*
 * Checks the image information dialog from both sides. It checks the fixed title, the missing
 * close button, the position key and the read-only EXIF field. SetImageInfo and SetSize fill the
 * fields: EXIF lines are joined with newlines and kept as plain text even when they hold markup.
 * GetImageInfo hands back the name, the author and comment as edited, and the caller's EXIF list.
 * Apply emits InformationChanged once.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ImageInfo.h"
#include "ImageInfoBox.h"
#include "QtUtilReadOnlyLineEdit.h"

TEST(ImageInfoBoxTest, ShowsAndHandsBackTheInformation)
{
    ShellFixture shell;
    ImageInfoBox box(nullptr, nullptr);
    EXPECT_EQ(box.windowTitle(), "Image Information");
    EXPECT_EQ(box.GetCloseButton(), nullptr);
    EXPECT_EQ(box.GetPositionKey(), "ImageInfoBox");
    EXPECT_TRUE(box.GetExifField()->isReadOnly());

    ImageInfo info;
    info.m_qs_ImageName = "beach";
    info.m_qs_Author = "me";
    info.m_qs_Comment = "sunny";
    info.m_qsl_ExifInfo = QStringList{"Make = Camera", "Model = One"};
    box.SetImageInfo(&info);
    box.SetSize(640, 480);
    EXPECT_EQ(box.GetSizeField()->text(), "640 x 480");
    EXPECT_EQ(box.GetExifField()->toPlainText(), "Make = Camera\nModel = One");

    // EXIF text comes from the file: markup in it stays text.
    info.m_qsl_ExifInfo = QStringList{"Make = <b>Cam</b>", "Comment = <img src=\"x.png\">"};
    box.SetImageInfo(&info);
    EXPECT_EQ(box.GetExifField()->toPlainText(), "Make = <b>Cam</b>\nComment = <img src=\"x.png\">");
    info.m_qsl_ExifInfo = QStringList{"Make = Camera", "Model = One"};
    box.SetImageInfo(&info);

    box.GetAuthorField()->setText("you");
    box.GetCommentField()->setText("cloudy");
    ImageInfo back;
    // Starts with its own EXIF list so the check below shows that GetImageInfo leaves that list
    // alone rather than copying the shown one back.
    back.m_qsl_ExifInfo = QStringList{"kept"};
    box.GetImageInfo(&back);
    EXPECT_EQ(back.m_qs_ImageName, "beach");
    EXPECT_EQ(back.m_qs_Author, "you");
    EXPECT_EQ(back.m_qs_Comment, "cloudy");
    EXPECT_EQ(back.m_qsl_ExifInfo, QStringList{"kept"});

    QSignalSpy applied(&box, &ImageInfoBox::InformationChanged);
    box.GetApplyButton()->click();
    EXPECT_EQ(applied.count(), 1);
}
