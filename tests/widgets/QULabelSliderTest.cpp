/*
 * Tests two widgets. The first is a labelled slider that shows its number in an editable field or
 * in a read-only value label, and the second is a file field whose Select button opens a
 * QFileDialog. The slider tests first run FontWidth, so widget sizes can be checked as multiples
 * of one maximal font width. They then check construction, tick marks, silent SetValue, key
 * presses on the slider and typed text, and compare valueChanged payloads in order through
 * Emitted. The file tests answer the modal dialog from inside its own event loop, then check what
 * GetFile reports and that no dialog is left behind.
 */
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ApplicationStorage.h"
#include "QUFileSelectEdit.h"
#include "QULabelSlider.h"
#include "QtUtility.h"
#include "WidgetTestApp.h"
#include "WindowAnswer.h"

namespace {
// Builds the test application and publishes a QtUtility through g_Application before returning its
// maximal font width. Every slider test calls this first, so the sizes the widgets set and the
// expectations use the same width.
int FontWidth()
{
    WidgetTestApp();
    // Static, so the pointer stored in g_Application stays valid after this function returns and
    // across later tests.
    static QtUtility utility;
    g_Application->m_p_QtUtility = &utility;
    return utility.GetMaximalFontWidth();
}

// Takes the first argument of each recorded emission as an int, in emission order, so a whole
// sequence can be compared in one expectation.
QList<int> Emitted(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& args : spy)
        values.append(args.at(0).toInt());
    return values;
}
} // namespace

TEST(QULabelSliderTest, BuildsCaptionSliderAndFieldSizedByFontWidth)
{
    const int w = FontWidth();
    // As the expectations read it: mode 3 gives an editable field, the range is 0..255, the start
    // value is 17, and the caption "Red" gets a minimum width of 3 font widths from the last
    // argument. The slider is at least 8 font widths wide and the field is fixed at 4.
    QULabelSlider editable(nullptr, 3, 0, 255, 17, "Red", 3);
    ASSERT_NE(editable.GetCaption(), nullptr);
    EXPECT_EQ(editable.GetCaption()->text(), "Red");
    EXPECT_EQ(editable.GetCaption()->minimumWidth(), 3 * w);
    EXPECT_EQ(editable.GetSlider()->orientation(), Qt::Horizontal);
    EXPECT_EQ(editable.GetSlider()->minimum(), 0);
    EXPECT_EQ(editable.GetSlider()->maximum(), 255);
    EXPECT_EQ(editable.GetSlider()->pageStep(), 1);
    EXPECT_EQ(editable.GetSlider()->value(), 17);
    EXPECT_EQ(editable.GetSlider()->minimumWidth(), 8 * w);
    ASSERT_NE(editable.GetEdit(), nullptr);
    EXPECT_EQ(editable.GetValueLabel(), nullptr);
    EXPECT_EQ(editable.GetEdit()->text(), "17");
    EXPECT_EQ(editable.GetEdit()->minimumWidth(), 4 * w);
    EXPECT_EQ(editable.GetEdit()->maximumWidth(), 4 * w);
    EXPECT_TRUE(editable.GetEdit()->alignment() & Qt::AlignRight);
    EXPECT_EQ(editable.GetValue(), 17);

    // Mode 1 with an empty caption creates no caption and no field. The value goes into a label,
    // left-padded to five characters ("   75").
    QULabelSlider shown(nullptr, 1, 50, 99, 75, "", 0);
    EXPECT_EQ(shown.GetCaption(), nullptr);
    EXPECT_EQ(shown.GetEdit(), nullptr);
    ASSERT_NE(shown.GetValueLabel(), nullptr);
    EXPECT_EQ(shown.GetValueLabel()->text(), "   75");
    EXPECT_EQ(shown.GetValueLabel()->minimumWidth(), 3 * w);

    // Mode 0 still creates a value label but leaves it empty, and a last argument of 0 gives the
    // caption a minimum width of 0.
    QULabelSlider hidden(nullptr, 0, 0, 10, 4, "Size", 0);
    ASSERT_NE(hidden.GetValueLabel(), nullptr);
    EXPECT_EQ(hidden.GetValueLabel()->text(), "");
    EXPECT_EQ(hidden.GetCaption()->minimumWidth(), 0);
}

TEST(QULabelSliderTest, TickMarksOnlyOnShortRanges)
{
    FontWidth();
    // With minimum 0, ticks appear up to a maximum of 19 and stop at 20, so the cut-off lies
    // between those two cases.
    const struct { int min, max; bool ticks; } cases[] = {{0, 5, true}, {0, 19, true}, {0, 20, false}, {0, 100, false}};
    for (const auto& c : cases) {
        QULabelSlider slider(nullptr, 3, c.min, c.max, 0, "", 0);
        EXPECT_EQ(slider.GetSlider()->tickPosition() == QSlider::TicksBelow, c.ticks) << c.max;
    }
}

TEST(QULabelSliderTest, SetValueIsSilentAndClampsToTheRange)
{
    FontWidth();
    // Out-of-range values are clamped: 300 is stored as 255 and -5 as 0, and the field shows the
    // clamped number, not the one passed.
    const struct { int value, stored; const char* field; } cases[] = {
        {7, 7, "7"}, {0, 0, "0"}, {255, 255, "255"}, {300, 255, "255"}, {-5, 0, "0"}};
    for (const auto& c : cases) {
        QULabelSlider slider(nullptr, 3, 0, 255, 3, "Red", 3);
        QSignalSpy spy(&slider, &QULabelSlider::valueChanged);
        slider.SetValue(c.value, "");
        // SetValue moves the slider and rewrites the field without emitting valueChanged.
        EXPECT_EQ(spy.count(), 0) << c.value;
        EXPECT_EQ(slider.GetValue(), c.stored) << c.value;
        EXPECT_EQ(slider.GetSlider()->value(), c.stored) << c.value;
        EXPECT_EQ(slider.GetEdit()->text(), c.field) << c.value;
    }

    // A text in place of the number, in either kind of value field.
    QULabelSlider label(nullptr, 1, 0, 255, 3, "", 0);
    QULabelSlider edit(nullptr, 3, 0, 255, 3, "", 0);
    QSignalSpy labelSpy(&label, &QULabelSlider::valueChanged);
    QSignalSpy editSpy(&edit, &QULabelSlider::valueChanged);
    // 1000 is clamped to 255 and shown padded to five characters, "  255".
    label.SetValue(1000, "");
    EXPECT_EQ(label.GetValueLabel()->text(), "  255");
    // A non-empty text argument is shown in place of the number, while the stored value still
    // becomes 8.
    label.SetValue(8, "auto");
    EXPECT_EQ(label.GetValueLabel()->text(), "auto");
    EXPECT_EQ(label.GetValue(), 8);
    // SetLabel changes only the field text; the value stays at 3 and nothing is emitted.
    edit.SetLabel("n/a");
    EXPECT_EQ(edit.GetEdit()->text(), "n/a");
    EXPECT_EQ(edit.GetValue(), 3);
    EXPECT_EQ(labelSpy.count() + editSpy.count(), 0);
}

TEST(QULabelSliderTest, SliderStepsEmitOncePerPositionAndUpdateTheField)
{
    FontWidth();
    // Starting at 5 in 0..10, three Right presses and one Left give 6, 7, 8, 7. Each move emits
    // once and rewrites the field once, hence 4 textChanged signals.
    QULabelSlider slider(nullptr, 3, 0, 10, 5, "", 0);
    QSignalSpy spy(&slider, &QULabelSlider::valueChanged);
    QSignalSpy edits(slider.GetEdit(), &QLineEdit::textChanged);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(slider.GetSlider(), Qt::Key_Right);
    QTest::keyClick(slider.GetSlider(), Qt::Key_Left);
    EXPECT_EQ(Emitted(spy), QList<int>({6, 7, 8, 7}));
    EXPECT_EQ(edits.count(), 4);
    EXPECT_EQ(slider.GetEdit()->text(), "7");
    EXPECT_EQ(slider.GetValue(), 7);

    // At the end of the range the slider does not move, so nothing is sent.
    QTest::keyClick(slider.GetSlider(), Qt::Key_End);
    // End jumps to 10 and emits it. Right at the maximum does not move the slider, so everything
    // after the first four emissions is just 10.
    QTest::keyClick(slider.GetSlider(), Qt::Key_Right);
    EXPECT_EQ(Emitted(spy).mid(4), QList<int>({10}));

    // In label mode, Left from 5 emits 4 and the label shows it padded to five characters.
    QULabelSlider label(nullptr, 1, 0, 10, 5, "", 0);
    QSignalSpy labelSpy(&label, &QULabelSlider::valueChanged);
    QTest::keyClick(label.GetSlider(), Qt::Key_Left);
    EXPECT_EQ(Emitted(labelSpy), QList<int>({4}));
    EXPECT_EQ(label.GetValueLabel()->text(), "    4");
}

TEST(QULabelSliderTest, TypedTextIsReadAsLeadingNumberAndClamped)
{
    FontWidth();
    // Typed text is read as its leading integer and then clamped. For example, "12x" gives 12, "
    // 42" gives 42, "abc" and "" give 0, "300" gives 255, "-5" gives 0, and a number too large for
    // int ends at 255.
    const struct { const char* text; int value; } cases[] = {
        {"300", 255}, {"-5", 0}, {"abc", 0}, {"12x", 12}, {" 42", 42}, {"", 0}, {"99999999999999999999", 255}};
    for (const auto& c : cases) {
        QULabelSlider slider(nullptr, 3, 0, 255, 100, "", 0);
        QSignalSpy spy(&slider, &QULabelSlider::valueChanged);
        // Setting the text emits valueChanged once with the parsed value and moves the slider, but
        // the field keeps the raw text.
        slider.GetEdit()->setText(c.text);
        EXPECT_EQ(Emitted(spy), QList<int>({c.value})) << c.text;
        EXPECT_EQ(slider.GetSlider()->value(), c.value) << c.text;
        EXPECT_EQ(slider.GetValue(), c.value) << c.text;
        // The field keeps what was typed.
        EXPECT_EQ(slider.GetEdit()->text(), c.text) << c.text;
    }
}

TEST(QULabelSliderTest, TypingKeysEmitsEachPrefix)
{
    FontWidth();
    // The minimum is 10, so the typed prefixes parse as 3, 30 and 300, which clamp to 10, 30 and
    // 255. The field is cleared before the spy exists, so that change is not counted.
    QULabelSlider slider(nullptr, 3, 10, 255, 100, "", 0);
    slider.GetEdit()->clear();
    QSignalSpy spy(&slider, &QULabelSlider::valueChanged);
    QTest::keyClicks(slider.GetEdit(), "300");
    EXPECT_EQ(Emitted(spy), QList<int>({10, 30, 255}));
    EXPECT_EQ(slider.GetEdit()->text(), "300");
    EXPECT_EQ(slider.GetSlider()->value(), 255);
}

// The file dialog runs modally; these cases answer it from its event loop.
class QUFileSelectEditTest : public ::testing::Test
{
protected:
    void SetUp() override { WidgetTestApp(); }

    // Clicks "Select", then hands the running dialog to answer.
    template <typename Answer>
    void RunDialog(QUFileSelectEdit& edit, Answer answer)
    {
        {
            // The answer is registered before the click because the click does not return until
            // the modal dialog closes. Windows that are not a QFileDialog get false. The inner
            // scope ends the answer object before the check that follows.
            auto user = AnswerNextModal("file dialog", [&](QWidget* window) {
                QFileDialog* dialog = qobject_cast<QFileDialog*>(window);
                if (!dialog)
                    return false;
                answer(dialog);
                return true;
            });
            QTest::mouseClick(edit.GetSelectButton(), Qt::LeftButton);
        }
        // Once the dialog is closed, no QFileDialog child remains under the edit.
        EXPECT_EQ(edit.findChild<QFileDialog*>(), nullptr);
    }

    // Scratch directory, used as the starting path and as the home of the chosen file.
    QTemporaryDir m_Dir;
};

TEST_F(QUFileSelectEditTest, DirectoryModeOffersDirectoriesAndIgnoresFilter)
{
    // The last argument false selects directory mode. In that mode the filter passed here is not
    // offered, and the field starts with the given path.
    QUFileSelectEdit edit(nullptr, "Image File Directory", m_Dir.path(), "Choose a directory", "QM (*.qm )", false);
    EXPECT_EQ(edit.GetFile(), m_Dir.path());
    EXPECT_EQ(edit.GetSelectButton()->text(), "Select");
    RunDialog(edit, [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(dialog->windowTitle(), "Choose a directory");
        EXPECT_FALSE(dialog->nameFilters().contains("QM (*.qm )"));
        // Paths are compared canonically because the temporary path and the dialog may name the
        // same directory differently.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(m_Dir.path()).canonicalPath());
        dialog->selectFile(m_Dir.path());
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(QDir(edit.GetFile()).canonicalPath(), QDir(m_Dir.path()).canonicalPath());
}

TEST_F(QUFileSelectEditTest, FileModeTakesTheChosenFileAndCancelKeepsTheText)
{
    // An empty file is created so that ExistingFile mode has a real file to accept.
    QFile file(m_Dir.filePath("tessel_de.qm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QUFileSelectEdit edit(nullptr, "Language File", "", "Choose a language file", "QM (*.qm )", true);
    edit.SetFile(m_Dir.path());
    RunDialog(edit, [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_TRUE(dialog->nameFilters().contains("QM (*.qm )"));
        dialog->selectFile(file.fileName());
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(QFileInfo(edit.GetFile()).canonicalFilePath(), QFileInfo(file.fileName()).canonicalFilePath());

    // Cancelling the dialog leaves a hand-typed path untouched.
    edit.SetFile("/typed/by/hand");
    RunDialog(edit, [](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(edit.GetFile(), "/typed/by/hand");
}
