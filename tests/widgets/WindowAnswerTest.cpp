// The helper the dialog and menu tests answer windows with: it must answer a
// window that comes late, and must never let a test wait for ever.
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "WindowAnswer.h"

namespace {
class WindowAnswerTest : public ::testing::Test
{
protected:
    void SetUp() override { WidgetTestApp(); }
};
} // namespace

// The dialog comes only after the event loop has turned for a while: a
// zero-delay timer would have looked too early and left it waiting.
TEST_F(WindowAnswerTest, AnswersADialogThatComesLate)
{
    QMessageBox box(QMessageBox::Question, "Late", "Now?", QMessageBox::Ok | QMessageBox::Cancel);
    int result = -1;
    QString shown;
    auto ok = AnswerNextDialog("OK", &shown);
    QEventLoop loop;
    QTimer::singleShot(100, [&] {
        result = box.exec();
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(ok.Answered());
    EXPECT_EQ(result, QMessageBox::Ok);
    EXPECT_EQ(shown, "Late: Now?");
}

// A dialog never answered, or answered but left up, is closed at the
// deadline and the test fails saying which.
TEST_F(WindowAnswerTest, ClosesWhatIsStuckAtTheDeadline)
{
    const struct
    {
        bool taken; // the answer says it answered, but leaves the dialog up
        const char* message;
    } cases[] = {
        {false, "no confirmation appeared within 0.2 s; the window up instead was closed"},
        {true, "the confirmation was still open 0.2 s after its answer and was closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        QMessageBox box(QMessageBox::Question, "Stuck", "Anyone?", QMessageBox::Ok);
        int result = -1;
        EXPECT_NONFATAL_FAILURE(
            {
                WindowAnswer answer(WindowAnswer::ModalDialog, "confirmation",
                                    [&](QWidget*) { return c.taken; });
                answer.SetDeadline(200);
                result = box.exec();
            },
            c.message);
        EXPECT_NE(result, -1);
        EXPECT_FALSE(box.isVisible());
    }
}

TEST_F(WindowAnswerTest, RequiredAnswerFailsWhenNothingOpened)
{
    EXPECT_NONFATAL_FAILURE({ auto menu = ChooseFromNextMenu("Edit"); }, "no popup menu with \"Edit\" was opened");
    auto optional = ChooseFromNextMenu("Edit", nullptr, WindowAnswer::Optional);
    EXPECT_FALSE(optional.Answered());
}

TEST_F(WindowAnswerTest, PopupMenuChoiceAndEntries)
{
    QMenu menu;
    menu.addAction("Edit");
    menu.addAction("Save");
    for (const QString& choice : {QString("Save"), QString(), QString("Missing")}) {
        SCOPED_TRACE(choice.toStdString());
        QStringList offered;
        QAction* chosen = nullptr;
        {
            auto answer = ChooseFromNextMenu(choice, &offered);
            chosen = menu.exec(QPoint(10, 10));
        }
        EXPECT_EQ(offered, (QStringList{"Edit", "Save"}));
        EXPECT_EQ(chosen ? chosen->text() : QString("<none>"), choice == "Save" ? "Save" : "<none>");
    }
}
