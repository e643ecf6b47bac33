/*
 * Tests the new-image dialog: its defaults, which width and height texts enable OK, and what
 * number each field yields. The size reading is checked against sscanf with "%d%c", and the
 * dialog's result is checked after accepting and after aborting. Each modal run is answered by a
 * callback registered with AnswerNextModal before exec() starts. The callback acts only on this
 * dialog and returns false for any other window.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

#include "AppTestSupport.h"
#include "NewImageBox.h"
#include "WindowAnswer.h"

namespace {
class NewImageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { TestApplication(); }
};
} // namespace

TEST_F(NewImageBoxTest, OpensWithOneHundredSquare)
{
    NewImageBox box(nullptr, nullptr);
    EXPECT_EQ(box.objectName(), "NewImageBox");
    EXPECT_EQ(box.windowTitle(), "Create blank Image");
    EXPECT_TRUE(box.isModal());
    EXPECT_EQ(box.GetWidthField()->text(), "100");
    EXPECT_EQ(box.GetHeightField()->text(), "100");
    EXPECT_TRUE(box.GetOkButton()->isEnabled());
    // Registered before exec(), so the click happens inside the modal loop; ok stays in scope
    // until exec() has returned.
    auto ok = AnswerNextModal("new-image dialog", [&box](QWidget* dialog) {
        if (dialog != &box)
            return false;
        QTest::mouseClick(box.GetOkButton(), Qt::LeftButton);
        return true;
    });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_EQ(box.GetWidth(), 100);
    EXPECT_EQ(box.GetHeight(), 100);
}

TEST_F(NewImageBoxTest, InputCheck)
{
    struct Case { const char* text; bool ok; int value; };
    // Leading whitespace and "+" are accepted. "100 " and "1a" are refused although 100 and 1 are
    // read. "0" and "30001" fall outside 1..30000. "99999999999" is refused, and the value it
    // yields is held at INT_MAX.
    const Case cases[] = {
        {"100", true, 100},    {" 100", true, 100},   {"\t42", true, 42},     {"+7", true, 7},
        {"0", false, 0},       {"30000", true, 30000}, {"30001", false, 30001}, {"-1", false, -1},
        {"100 ", false, 100},  {"1a", false, 1},      {"", false, -5},        {"abc", false, -5},
        {"-", false, -5},      {"99999999999", false, 2147483647},
    };
    for (bool heightField : {false, true}) {
        NewImageBox box(nullptr, nullptr);
        QLineEdit* field = heightField ? box.GetHeightField() : box.GetWidthField();
        for (const Case& c : cases) {
            field->setText("-5"); // a known last number for inputs that convert nothing
            field->setText(c.text);
            EXPECT_EQ(box.GetOkButton()->isEnabled(), c.ok) << "'" << c.text << "'";
            EXPECT_EQ(heightField ? box.GetHeight() : box.GetWidth(), c.value) << "'" << c.text << "'";
        }
    }
}

// The field check reads as "%d%c" does, within the range of an int.
TEST_F(NewImageBoxTest, ReadsLikeScanf)
{
    for (const char* text : {"12", " 12", "  -3", "+0", "12 ", "1x", "x1", "", " ", "007", "2147483647", "-2147483648",
                             "5\n", "\n5", "--1", "+-1"}) {
        int mine = -99, theirs = -99;
        char after = 0;
        // "%c" takes any character after the number, so items is 1 only for a bare number: "12 "
        // gives 2, while "x1" and "" give 0 or EOF.
        int items = std::sscanf(text, "%d%c", &theirs, &after);
        EXPECT_EQ(NewImageBox::ReadSize(text, mine), items == 1) << "'" << text << "'";
        // Values are compared whenever a number was read, including refused texts such as "1x".
        if (items >= 1) {
            EXPECT_EQ(mine, theirs) << "'" << text << "'";
        }
    }
}

TEST_F(NewImageBoxTest, AbortRejects)
{
    NewImageBox box(nullptr, nullptr);
    box.GetWidthField()->setText("300");
    box.GetHeightField()->setText("200");
    auto abort = AnswerNextModal("new-image dialog", [&box](QWidget* dialog) {
        if (dialog != &box)
            return false;
        for (QPushButton* b : box.findChildren<QPushButton*>())
            if (b->text() == "Abort")
                QTest::mouseClick(b, Qt::LeftButton);
        return true;
    });
    EXPECT_EQ(box.exec(), QDialog::Rejected);
    // A rejected dialog still reports the typed sizes.
    EXPECT_EQ(box.GetWidth(), 300);
    EXPECT_EQ(box.GetHeight(), 200);
}
