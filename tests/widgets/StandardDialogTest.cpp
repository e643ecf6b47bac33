#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "ApplicationStorage.h"
#include "BaseData.h"
#include "MessageServer.h"
#include "QtUtilLine.h"
#include "QtUtilSpacer.h"
#include "QtUtility.h"
#include "ScopedSetting.h"
#include "StandardDialog.h"
#include "WidgetTestApp.h"

namespace {
// A settings store in a scratch file, published through g_Application.
class StandardDialogTest : public ::testing::Test
{
protected:
    StandardDialogTest()
    {
        PlainTestApp();
        m_Storage.m_p_BaseData = &m_Settings;
    }
    BaseData* Settings() { return &m_Settings; }

    QTemporaryDir m_Dir;
    BaseData m_Settings{m_Dir.filePath("settings.rc")};
    ApplicationStorage m_Storage;
    ScopedSetting<ApplicationStorage*> m_Installed{g_Application, &m_Storage};
};

struct Probe : StandardDialog
{
    Probe(unsigned int flags) : StandardDialog(nullptr, nullptr, flags) {}
    void OnMessageReceive(QString name, void*) override { m_qsl_Heard << name; }
    QStringList m_qsl_Heard;
};
} // namespace

TEST_F(StandardDialogTest, StoredPositionMovesTheDialogOnlyWhenTwoNumbersRead)
{
    // A position off every screen (a monitor since removed, a hand-edited
    // file) is brought onto the primary screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case { const char* stored; bool moves; int x; int y; };
    const Case cases[] = {
        {"120,-5", true, 120, -5}, {"10,20,30", true, 10, 20}, {"120", false, 0, 0}, {"abc", false, 0, 0},
        {"-5000,10", true, area.left(), 10}, {"99999,99999", true, area.right() - 40, area.bottom() - 20},
        {"99999999999,5", true, area.right() - 40, 5}, {" 7, 8", true, 7, 8}, {"7 ,8", false, 0, 0},
        {",8", false, 0, 0}, {"7,", false, 0, 0},
    };
    for (const Case& c : cases) {
        Settings()->SetValue(QString("PaintBox.Position"), QString(c.stored));
        StandardDialog dialog(nullptr, nullptr, 0);
        dialog.move(333, 444);
        dialog.LoadPosition("PaintBox");
        EXPECT_EQ(dialog.GetPositionKey(), "PaintBox");
        const QPoint expected = c.moves ? QPoint(c.x, c.y) : QPoint(333, 444);
        EXPECT_EQ(dialog.pos(), expected) << c.stored;
    }
}

// Only a dialog the user has seen has a position worth keeping: one never
// shown leaves the stored position (or its absence) alone.
TEST_F(StandardDialogTest, PositionIsRecordedWhenAShownDialogIsDeleted)
{
    auto* never = new StandardDialog(nullptr, nullptr, 0);
    never->LoadPosition("GridBox");
    delete never;
    QString value;
    EXPECT_FALSE(Settings()->GetValue(QString("GridBox.Position"), value));
    Settings()->SetValue(QString("GridBox.Position"), QString("70,80"));
    never = new StandardDialog(nullptr, nullptr, 0);
    never->LoadPosition("GridBox");
    delete never;
    ASSERT_TRUE(Settings()->GetValue(QString("GridBox.Position"), value));
    EXPECT_EQ(value, "70,80");

    auto* dialog = new StandardDialog(nullptr, nullptr, 0);
    dialog->LoadPosition("GridBox");
    dialog->show();
    dialog->setGeometry(QRect(QPoint(31, 42), dialog->size()));
    dialog->GetCloseButton()->click();
    ASSERT_TRUE(Settings()->GetValue(QString("GridBox.Position"), value));
    EXPECT_EQ(value, "70,80") << "recorded before the dialog was deleted";
    delete dialog;
    ASSERT_TRUE(Settings()->GetValue(QString("GridBox.Position"), value));
    EXPECT_EQ(value, "31,42");
}

// The position kept is that of the dialog's own area, inside its frame, and
// it is given back as that: a panel reopens where it was left, start after
// start, whatever frame the window system puts around it.
TEST_F(StandardDialogTest, APanelReopensExactlyWhereItWasLeft)
{
    const QPoint left(217, 163);
    for (int start = 0; start < 4; ++start) {
        auto* dialog = new StandardDialog(nullptr, nullptr, 0);
        dialog->LoadPosition("PaintBox");
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        ASSERT_NE(dialog->frameGeometry(), dialog->geometry()) << "the windows here have a frame";
        if (start == 0)
            dialog->setGeometry(QRect(left, dialog->size())); // where the user leaves it
        EXPECT_EQ(dialog->geometry().topLeft(), left) << "start " << start;
        // Closed with its button, as the program is left with the panel hidden.
        if (start % 2)
            dialog->GetCloseButton()->click();
        delete dialog;
        QString value;
        ASSERT_TRUE(Settings()->GetValue(QString("PaintBox.Position"), value));
        EXPECT_EQ(value, "217,163") << "start " << start;
    }
}

// A stored position from a larger screen, or one since removed, puts no
// part of the panel off the screen.
TEST_F(StandardDialogTest, APanelOpensWhollyOnTheScreen)
{
    std::unique_ptr<QObject> keeper(QtUtility::InstallScreenKeeper());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint stored[] = {{area.right() - 60, area.bottom() - 30}, {area.left() - 500, 40}, {30, area.top() - 3}};
    for (const QPoint& place : stored) {
        Settings()->SetValue(QString("MaskBox.Position"), QString::asprintf("%d,%d", place.x(), place.y()));
        StandardDialog dialog(nullptr, nullptr, 0);
        QVBoxLayout* content = new QVBoxLayout(dialog.GetContentWidget());
        content->addWidget(new QLineEdit(dialog.GetContentWidget()));
        dialog.LoadPosition("MaskBox");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(area.contains(dialog.frameGeometry()))
            << place.x() << "," << place.y() << " gives " << dialog.frameGeometry().x() << ","
            << dialog.frameGeometry().y() << " " << dialog.frameGeometry().width() << "x"
            << dialog.frameGeometry().height();
    }
}

TEST_F(StandardDialogTest, DialogWithoutKeyStoresNothing)
{
    auto* dialog = new StandardDialog(nullptr, nullptr, 0);
    dialog->LoadPosition("");
    dialog->move(5, 6);
    delete dialog;
    // A save now writes nothing because nothing was modified: no file appears.
    EXPECT_EQ(Settings()->SaveFile(), 1);
    EXPECT_FALSE(QFile::exists(m_Dir.filePath("settings.rc")));
}

TEST_F(StandardDialogTest, CloseRowHidesAndFlagOneLeavesItOut)
{
    Probe with(0);
    ASSERT_NE(with.GetCloseButton(), nullptr);
    EXPECT_EQ(with.objectName(), "StandardDialog");
    EXPECT_FALSE(with.isModal());
    with.resize(300, 200);
    with.show();
    QApplication::processEvents();
    QPushButton* close = with.GetCloseButton();
    // The spacer pushes the button to the right end of its row.
    EXPECT_GE(close->geometry().right(), with.width() - 3);
    close->click();
    EXPECT_FALSE(with.isVisible());

    Probe without(1);
    EXPECT_EQ(without.GetCloseButton(), nullptr);
    EXPECT_TRUE(without.findChildren<QPushButton*>().isEmpty());
}

TEST_F(StandardDialogTest, ReturnInAFieldKeepsThePanelAndEscapeHidesIt)
{
    Probe dialog(0);
    QHBoxLayout* row = new QHBoxLayout(dialog.GetContentWidget());
    QLineEdit* field = new QLineEdit(dialog.GetContentWidget());
    QPushButton* other = new QPushButton("Clear", dialog.GetContentWidget());
    row->addWidget(field);
    row->addWidget(other);
    QSignalSpy applied(field, &QLineEdit::returnPressed);
    QSignalSpy otherClicked(other, &QPushButton::clicked);
    dialog.show();
    QApplication::processEvents();

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(otherClicked.count(), 0);

    // A focused button still takes Return as a press.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(otherClicked.count(), 1);
    EXPECT_TRUE(dialog.isVisible());

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(StandardDialogTest, MessagesReachTheOverrideThroughTheTrampoline)
{
    Probe dialog(0);
    MessageServer server;
    server.AddMessageReceiver(StandardDialog::OnMessageReceiveCB, &dialog, "ImageResize");
    server.SendMessage(0, nullptr, "ImageResize", nullptr);
    server.SendMessage(0, nullptr, "ImageNewBuffer", nullptr);
    EXPECT_EQ(dialog.m_qsl_Heard, QStringList{"ImageResize"});
}

TEST_F(StandardDialogTest, ResizeDisplayShrinksToTheLayout)
{
    StandardDialog dialog(nullptr, nullptr, 0);
    dialog.resize(600, 500);
    dialog.show();
    QApplication::processEvents();
    dialog.ResizeDisplay();
    EXPECT_LT(dialog.width(), 600);
    EXPECT_LT(dialog.height(), 500);
    EXPECT_EQ(dialog.size(), dialog.minimumSizeHint().expandedTo(dialog.minimumSize()));
}

// A panel taller than the screen scrolls instead of putting its lower
// controls out of reach; one that fits looks as it did without scrolling,
// and a group shown later grows the dialog again.
TEST_F(StandardDialogTest, ContentTallerThanTheScreenScrollsAndShortContentDoesNot)
{
    const int free = QGuiApplication::primaryScreen()->availableGeometry().height();
    StandardDialog dialog(nullptr, nullptr, 0);
    QVBoxLayout* layout = new QVBoxLayout(dialog.GetContentWidget());
    QPushButton* top = new QPushButton("top", dialog.GetContentWidget());
    top->setMinimumHeight(100);
    layout->addWidget(top);
    QWidget* bottom = new QWidget(dialog.GetContentWidget());
    QVBoxLayout* group = new QVBoxLayout(bottom);
    QWidget* tall = new QWidget(bottom);
    tall->setMinimumHeight(2 * free);
    group->addWidget(tall);
    QPushButton* last = new QPushButton("last", bottom);
    group->addWidget(last);
    bottom->hide();
    layout->addWidget(bottom);
    dialog.show();
    QApplication::processEvents();
    dialog.ResizeDisplay();
    const int shortHeight = dialog.height();
    EXPECT_LT(shortHeight, 300);
    EXPECT_GE(dialog.GetContentWidget()->height(), 100);

    bottom->show();
    QApplication::processEvents();
    dialog.ResizeDisplay();
    EXPECT_GT(dialog.height(), shortHeight);
    EXPECT_LE(dialog.height(), free);
    // Every control is still reachable: scrolled to, the bottom one lies
    // inside the dialog.
    QScrollArea* area = dialog.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    area->ensureWidgetVisible(last, 0, 0);
    QApplication::processEvents();
    const QPoint end = last->mapTo(&dialog, QPoint(0, last->height() - 1));
    EXPECT_TRUE(dialog.rect().contains(end)) << end.y() << " beyond " << dialog.height();

    bottom->hide();
    QApplication::processEvents();
    dialog.ResizeDisplay();
    EXPECT_EQ(dialog.height(), shortHeight);
}

TEST_F(StandardDialogTest, SpacersAndLinesTakeTheirPolicies)
{
    QtUtilSpacer row(true, false, nullptr);
    EXPECT_EQ(row.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(row.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    for (bool h : {false, true}) {
        QtUtilSpacer column(h, true, nullptr);
        EXPECT_EQ(column.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(column.sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    }
    QtUtilLine horizontal(true, false, nullptr);
    EXPECT_EQ(horizontal.maximumHeight(), 1);
    QtUtilLine vertical(false, true, nullptr);
    EXPECT_EQ(vertical.maximumWidth(), 1);
    QtUtilLine both(true, true, nullptr);
    EXPECT_EQ(both.maximumSize(), QSize(1, 1));
    EXPECT_EQ(both.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // The line is drawn in the foreground colour by its own background.
    QWidget plain;
    const QColor foreground = plain.palette().color(QPalette::WindowText);
    vertical.resize(1, 10);
    const QImage shot = vertical.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 5)), foreground);
}
