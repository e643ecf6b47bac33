#include <QApplication>
#include <QLineEdit>
#include <QToolTip>
#include <gtest/gtest.h>

#include "QtUtilReadOnlyLineEdit.h"
#include "QtUtility.h"

TEST(QtUtility, MeasuresTheDefaultFontOnce)
{
    const QFont original = QApplication::font();
    QtUtility utility;
    EXPECT_EQ(utility.GetMaximalFontWidth(), QFontMetrics(QFont()).maxWidth());
    EXPECT_EQ(utility.GetMaximalFontHeight(), QFontMetrics(QFont()).height());
    const int width = utility.GetMaximalFontWidth();
    QFont big = original;
    big.setPointSize(original.pointSize() > 0 ? original.pointSize() * 3 : 30);
    QApplication::setFont(big);
    EXPECT_EQ(utility.GetMaximalFontWidth(), width);
    QApplication::setFont(original);

    // Tooltips read black on light pink.
    EXPECT_EQ(QToolTip::palette().color(QPalette::Active, QPalette::ToolTipBase), QColor(255, 211, 211));
    EXPECT_EQ(QToolTip::palette().color(QPalette::Active, QPalette::ToolTipText), QColor(0, 0, 0));
}

TEST(QtUtility, WaitCursorStacks)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    QtUtility::StartWaitingCursor();
    QtUtility::StartWaitingCursor();
    QtUtility::EndWaitingCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QtUtility::EndWaitingCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtUtility, ReadOnlyFieldLooksLikeTheWindow)
{
    QWidget parent;
    QtUtilReadOnlyLineEdit* field = new QtUtilReadOnlyLineEdit(&parent);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_TRUE(field->objectName().isEmpty());
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(field->palette().color(group, QPalette::Base),
                  field->palette().color(field->palette().currentColorGroup(), QPalette::Window));
    field->setText("X:   1  Y:   2");
    EXPECT_EQ(field->text(), "X:   1  Y:   2");
}

// The field draws its frame from a kept image; every picture must equal the
// one a plain line edit with the same settings draws directly, also after
// the text, the size or the state changed.
TEST(QtUtility, ReadOnlyFieldDrawsLikeAPlainLineEdit)
{
    QWidget parent;
    QtUtilReadOnlyLineEdit* field = new QtUtilReadOnlyLineEdit(&parent);
    QLineEdit* plain = new QLineEdit(&parent);
    plain->setReadOnly(true);
    plain->setFocusPolicy(Qt::NoFocus);
    QtUtility::SetWidgetReadOnlyColor(plain);
    struct Case { QString text; QSize size; bool enabled; QColor frame; };
    const Case cases[] = {
        {"X:   1  Y:   2", {140, 24}, true, {}},
        {"X:3999  Y:2999", {140, 24}, true, {}},   // the kept frame, new text
        {"", {140, 24}, true, {}},
        {"Brush", {60, 30}, true, {}},             // a new size
        {"Brush", {60, 30}, true, Qt::red},        // new colours
        {"Brush", {60, 30}, false, Qt::red},       // a new state
        {"X:  -5  Y:  17", {140, 24}, true, {}},
    };
    const QPalette colours = plain->palette();
    for (const Case& c : cases) {
        QPalette palette = colours;
        if (c.frame.isValid())
            palette.setColor(QPalette::Base, c.frame);
        for (QLineEdit* edit : {static_cast<QLineEdit*>(field), plain}) {
            edit->setText(c.text);
            edit->resize(c.size);
            edit->setEnabled(c.enabled);
            edit->setPalette(palette);
        }
        const QImage kept = field->grab().toImage();
        const QImage direct = plain->grab().toImage();
        ASSERT_EQ(kept.size(), direct.size()) << c.text.toStdString();
        EXPECT_TRUE(kept == direct) << "text \"" << c.text.toStdString() << "\" at " << c.size.width() << " x "
                                    << c.size.height() << (c.enabled ? "" : ", disabled");
    }
}

TEST(QtUtility, DragPayloadsSplitIntoNameAndValue)
{
    struct Case { QByteArray payload; QString name; QString value; };
    const Case cases[] = {
        {QByteArray("Color=16711680", 15), "Color", "16711680"},
        {QByteArray("PixelBuffer=7f3a", 17), "PixelBuffer", "7f3a"},
        {QByteArray("a=b=c", 6), "a", "b=c"},
        {QByteArray("x", 1), "", "untouched"},        // too short
        {QByteArray(100, 'n'), "", "untouched"},      // too long
        {QByteArray("NoValue", 8), QString("NoValue") + QChar(0), "untouched"},
    };
    for (const Case& c : cases) {
        QByteArray payload = c.payload;
        QString value = "untouched";
        EXPECT_EQ(QtUtility::GetDragSourceName(&payload, &value), c.name) << c.payload.constData();
        EXPECT_EQ(value, c.value) << c.payload.constData();
    }
    QByteArray withControls("a\nb\0", 4);
    EXPECT_EQ(QtUtility::GetDragSourceText(&withControls).size(), 4);
}

TEST(QtUtility, AWindowIsFittedWhollyIntoTheAvailableArea)
{
    // The area of a second screen right of a first one, less a panel of 30
    // pixels at its top; the windows have a frame of 1 at the sides and
    // the bottom and 20 at the top.
    const QRect area(1024, 30, 800, 570);
    const QMargins frame(1, 20, 1, 1);
    struct Case
    {
        const char* what;
        QRect client, fitted;
    } cases[] = {
        {"inside: left alone", {1100, 100, 300, 200}, {1100, 100, 300, 200}},
        {"frame just inside every edge", {1025, 50, 798, 549}, {1025, 50, 798, 549}},
        // The area's last column is 1823: the frame's right border there, the
        // window's own last column 1822, its first 1822 - 299.
        {"over the right edge: moved left", {1700, 100, 300, 200}, {1523, 100, 300, 200}},
        // The last row 599: the bottom border there, the window's rows end at 598.
        {"over the bottom edge: moved up", {1100, 500, 300, 200}, {1100, 399, 300, 200}},
        {"title under the top panel: moved down", {1100, 30, 300, 200}, {1100, 50, 300, 200}},
        {"left of the area: moved right", {900, 100, 300, 200}, {1025, 100, 300, 200}},
        {"wider than the area: as wide, at its left", {1000, 100, 900, 200}, {1025, 100, 798, 200}},
        {"taller than the area: as tall, at its top", {1100, 0, 300, 700}, {1100, 50, 300, 549}},
    };
    for (const Case& c : cases) {
        const QRect fitted = QtUtility::FitWithin(c.client, frame, area);
        EXPECT_EQ(fitted, c.fitted) << c.what;
        EXPECT_TRUE(area.contains(fitted.marginsAdded(frame))) << c.what;
    }
}
