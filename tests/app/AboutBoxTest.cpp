/*
 * Builds the About box with no parent and checks its name, modality and title, the label texts it
 * shows, a 152 by 160 icon whose top-left pixel colours the window and buttons, and a read-only
 * thanks text at least 300 wide. It then checks that its button accepts and hides the box, which
 * can be shown again. The fixture provides the icon library that the test reaches through
 * g_Application.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <memory>

#include "AboutBox.h"
#include "AppTestSupport.h"
#include "ApplicationStorage.h"
#include "IconLibrary.h"
#include "PixelBuffer.h"

namespace {
class AboutBoxTest : public ::testing::Test
{
protected:
    ShellFixture m_Shell; // the services record with the icon library
};

// Collects the text of every QLabel below w, at any depth, so a check needs no knowledge of which
// label shows a text.
QStringList Labels(QWidget& w)
{
    QStringList texts;
    for (QLabel* l : w.findChildren<QLabel*>())
        texts << l->text();
    return texts;
}
} // namespace

TEST_F(AboutBoxTest, ShowsNameVersionCreditAndLicence)
{
    AboutBox box(nullptr);
    EXPECT_EQ(box.objectName(), "About");
    EXPECT_TRUE(box.isModal());
    EXPECT_EQ(box.windowTitle(), "About Tessel");
    QStringList labels = Labels(box);
    for (const char* text : {"Tessel", "Version", "Build on", "Author", "Licence", "GPL", "The Tessel developers",
                             __DATE__})
        EXPECT_TRUE(labels.contains(text)) << text;
    EXPECT_TRUE(labels.contains("       1.0")); // right-aligned in ten characters
    EXPECT_EQ(AboutBox::VersionText().size(), 10);

    QLabel* icon = box.findChild<QLabel*>("Icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(152, 160));
    // The caller owns the picture GetIcon returns, so unique_ptr deletes it.
    std::unique_ptr<PixelBuffer> picture(g_Application->m_p_IconLibrary->GetIcon("Tessel"));
    ASSERT_NE(picture, nullptr);
    // The mask drops the alpha byte that rgb() sets, leaving only the colour to compare with the
    // picture's corner pixel.
    EXPECT_EQ(box.palette().color(QPalette::Window).rgb() & 0xFFFFFF, picture->Get(0, 0));
    EXPECT_EQ(box.palette().color(QPalette::Button).rgb() & 0xFFFFFF, picture->Get(0, 0));

    QTextEdit* text = box.findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_GE(text->minimumWidth(), 300);
    QString thanks = text->toPlainText();
    EXPECT_TRUE(thanks.contains("Special thanks to:"));
    EXPECT_TRUE(thanks.contains("the authors of the comic algorithm"));
    EXPECT_TRUE(thanks.contains("the authors of the Quillwork filters"));

    box.show();
    // findChild gives the first QPushButton found, so the test relies on the box having just one.
    QPushButton* ok = box.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    box.show(); // shown any number of times
    EXPECT_TRUE(box.isVisible());
}
