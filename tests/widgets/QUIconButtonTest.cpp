/*
 * Tests the icon button, the click label, the tool button and the selecting frame by driving them
 * with synthetic presses, popup answers and drops, then reading their signals, sizes and palettes.
 * Each popup is answered by a WindowAnswer that is created before the press that opens it and kept
 * in scope until that press returns. Drops send an enter event and then, only if it is accepted, a
 * drop event. The expectations show flag 1 enabling drops and flag 2 enabling the right-button
 * popup of context strings.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "DragAndDrop.h"
#include "PixelBuffer.h"
#include "QUClickLabel.h"
#include "QUIconButton.h"
#include "QUSelectIconButton.h"
#include "QUToolButton.h"
#include "WidgetTestApp.h"
#include "WindowAnswer.h"

namespace {

class QUIconButtonTest : public ::testing::Test
{
protected:
    void SetUp() override { WidgetTestApp(); }
    // DropsOfFilesAndImages registers a drag image and never withdraws it, so this keeps the
    // registration from reaching the next test.
    void TearDown() override { DragAndDrop::WithdrawDragImage(); }
};

// Answers the popup that the next press opens: picks entry `choose`, or
// closes it without a choice when `choose` is -1. Records the entry count.
[[nodiscard]] WindowAnswer AnswerPopup(int choose, int* entries, WindowAnswer::Need need = WindowAnswer::Required)
{
    // The tests keep the returned answer in a block that closes right after the press, so each
    // answer covers only the popup of that one press.
    return WindowAnswer(
        WindowAnswer::Popup, "popup menu",
        [choose, entries](QWidget* popup) {
            QMenu* menu = qobject_cast<QMenu*>(popup);
            // Returning false reports that this window was not handled, because it is not a QMenu.
            if (!menu)
                return false;
            *entries = menu->actions().size();
            // Any index out of range, including -1, falls through to closing the menu, so no
            // action is triggered.
            if (choose >= 0 && choose < menu->actions().size()) {
                menu->setActiveAction(menu->actions().at(choose));
                // Activating the action and then pressing Return triggers it as a keyboard user
                // would; choosing 1 from Edit, Save, Load makes the button emit
                // ContextMenuSelected with 1.
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
            return true;
        },
        need);
}

// Drops the mime data on a widget: enter first, then the drop when accepted.
bool DropOn(QWidget* target, QMimeData* data)
{
    // The point (2, 2) lies inside every widget tested here.
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter means the widget does not take this mime data, so no drop is sent; callers
    // assert on this false.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(2, 2), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // True only says the enter was accepted; whether the drop did anything is read from the
    // recorded signals.
    return true;
}

// The path is offered as plain text behind a "file:" prefix; the caller owns the returned object
// and wraps it in a unique_ptr.
QMimeData* FileOffer(const QString& path)
{
    auto* data = new QMimeData;
    data->setData("text/plain", ("file:" + path).toUtf8());
    return data;
}

} // namespace

TEST_F(QUIconButtonTest, IconButtonShowsItsIconAndReportsLeftPresses)
{
    QUIconButton button(nullptr, "Rotate90", "Quarter", 0, nullptr);
    // A 48-pixel icon plus a margin of 5 on each side gives 58 by 58.
    EXPECT_EQ(button.size(), QSize(48 + 10, 48 + 10));
    EXPECT_EQ(button.toolTip(), "Quarter");
    EXPECT_EQ(button.margin(), 5);
    EXPECT_FALSE(button.acceptDrops());
    QUIconButton unknown(nullptr, "NoSuchIcon", "x", 0, nullptr);
    // An icon name that does not load leaves a 20 by 20 button with a null pixmap.
    EXPECT_EQ(unknown.size(), QSize(20, 20));
    EXPECT_TRUE(unknown.pixmap().isNull());

    QSignalSpy clicked(&button, &QUIconButton::clicked);
    QSignalSpy menu(&button, &QUIconButton::ContextMenuSelected);
    int entries = -1;
    auto none = AnswerPopup(-1, &entries, WindowAnswer::Optional);
    // Only the left press counts as a click, the middle press is ignored, and without flag 2 the
    // right press opens nothing.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
        QTest::mousePress(&button, b, {}, QPoint(5, 5));
    // Events are processed so that a popup, had one opened, would reach the optional answer.
    QApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(menu.count(), 0);
    EXPECT_FALSE(none.Answered()); // no flag 2: the right button opens nothing

    QUClickLabel label("size", nullptr);
    QSignalSpy labelClicked(&label, &QUClickLabel::clicked);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton})
        QTest::mousePress(&label, b, {}, QPoint(1, 1));
    // Unlike the icon button, the label reports a click for each of the three buttons.
    EXPECT_EQ(labelClicked.count(), 3);
    EXPECT_EQ(label.text(), "size");
}

TEST_F(QUIconButtonTest, PopupOfContextStrings)
{
    QUIconButton button(nullptr, "BrushStyleFree", "Free Figure", 2, nullptr);
    QSignalSpy chosen(&button, &QUIconButton::ContextMenuSelected);
    int entries = -1;
    {
        auto dismiss = AnswerPopup(-1, &entries); // no strings yet: an empty popup, dismissed
        QTest::mousePress(&button, Qt::RightButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(chosen.count(), 0);

    for (const char* s : {"Edit", "Save", "Load"})
        button.AddContextString(s);
    {
        auto save = AnswerPopup(1, &entries);
        QTest::mousePress(&button, Qt::RightButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(entries, 3);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 1);
    {
        auto dismiss = AnswerPopup(-1, &entries);
        QTest::mousePress(&button, Qt::RightButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(button.findChildren<QMenu*>().size(), 0); // each popup is deleted after use

    QUToolButton tool(nullptr, "Undo", "Undo", 2);
    tool.AddContextString("A");
    tool.AddContextString("B");
    QSignalSpy toolChosen(&tool, &QUToolButton::ContextMenuSelected);
    QSignalSpy pressed(&tool, &QToolButton::pressed);
    {
        auto first = AnswerPopup(0, &entries);
        QTest::mousePress(&tool, Qt::RightButton, {}, QPoint(5, 5));
    }
    ASSERT_EQ(toolChosen.count(), 1);
    EXPECT_EQ(toolChosen[0][0].toInt(), 0);
    QTest::mouseClick(&tool, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(pressed.count(), 1); // other presses stay the tool button's own
}

TEST_F(QUIconButtonTest, SelectedStateChangesThePaletteOnce)
{
    QUIconButton button(nullptr, "Comic", "Comic", 0, nullptr);
    QUSelectIconButton select(nullptr, "BrushStyleFree", "Free Figure", 3);
    // The same checks run on both widget types; setSelected calls the SetSelected of whichever
    // type w is.
    for (QWidget* w : {(QWidget*)&button, (QWidget*)&select}) {
        QColor normal = w->palette().color(QPalette::Window);
        auto setSelected = [w](bool on) {
            if (auto* b = qobject_cast<QUIconButton*>(w))
                b->SetSelected(on);
            else
                static_cast<QUSelectIconButton*>(w)->SetSelected(on);
        };
        int changes = 0;
        // Counts PaletteChange events and returns false, so the widget still receives them.
        struct Counter : QObject
        {
            int* n;
            explicit Counter(int* count) : n(count) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::PaletteChange)
                    ++*n;
                return false;
            }
        } counter(&changes);
        w->installEventFilter(&counter);
        setSelected(true);
        // Selecting twice must change the palette only once, so the count stays 1.
        setSelected(true);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(255, 209, 236));
        QPalette outside = w->palette();
        outside.setColor(QPalette::Window, Qt::green);
        // The palette is changed from outside while the widget is selected; deselecting must still
        // restore the colour from before, not green.
        w->setPalette(outside);
        setSelected(false);
        EXPECT_EQ(w->palette().color(QPalette::Window), normal);
        w->removeEventFilter(&counter);
    }
    EXPECT_FALSE(button.GetSelected());
    // The frame hands on the inner button's signals.
    QSignalSpy clicked(&select, &QUSelectIconButton::clicked);
    QTest::mousePress(select.GetButton(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicked.count(), 1);
    // The inner button carries the flags given to the frame, 3.
    EXPECT_EQ(select.GetButton()->GetFlags(), 3u);
}

// A dropped file or image is handed on and deleted when the signal returns.
TEST_F(QUIconButtonTest, DropsOfFilesAndImages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage alpha(4, 3, QImage::Format_ARGB32);
    alpha.fill(0xFF336699);
    // 4 by 3 gives 12 pixels; one transparent pixel leaves 11 selected, the count the first case
    // expects.
    alpha.setPixel(1, 1, 0x00336699); // one unselected pixel: the file brings a mask
    QImage plain(4, 3, QImage::Format_RGB32);
    plain.fill(0xFF112233);
    QString withMask = dir.filePath("alpha.png"), without = dir.filePath("plain.png");
    ASSERT_TRUE(alpha.save(withMask));
    ASSERT_TRUE(plain.save(without));

    QUIconButton button(nullptr, "BrushStyleFree", "Free Figure", 1, nullptr);
    QUToolButton tool(nullptr, "Undo", "Undo", 1);
    QUIconButton deaf(nullptr, "Comic", "Comic", 0, nullptr);
    std::vector<std::tuple<int, int, Pixel>> got; // selected count, pixels, colour
    // Only counts and one colour are kept, because the image is gone once the signal returns.
    auto record = [&got](PixelBuffer* image) {
        int selected = 0;
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                selected += image->IsRawSelected(x, y);
        got.emplace_back(selected, image->GetWidth() * image->GetHeight(), image->Get(0, 0));
    };
    QObject::connect(&button, &QUIconButton::ImageDropped, record);
    QObject::connect(&tool, &QUToolButton::ImageDropped, record);
    QObject::connect(&deaf, &QUIconButton::ImageDropped, record);

    struct Case { const char* what; QString file; int selected; Pixel colour; };
    // The colours are read at (0, 0) with alpha removed: 0xFF336699 becomes 0x336699.
    const Case cases[] = {
        {"alpha keeps its own mask", withMask, 11, 0x336699},
        {"no mask from the file: wholly selected", without, 12, 0x112233},
    };
    for (QWidget* target : {(QWidget*)&button, (QWidget*)&tool}) {
        for (const Case& c : cases) {
            got.clear();
            std::unique_ptr<QMimeData> data(FileOffer(c.file));
            ASSERT_TRUE(DropOn(target, data.get())) << c.what;
            ASSERT_EQ(got.size(), 1u) << c.what;
            EXPECT_EQ(std::get<0>(got[0]), c.selected) << c.what;
            EXPECT_EQ(std::get<2>(got[0]), c.colour) << c.what;
        }
    }

    // An image of this program's own drag, and a stale one.
    PixelBuffer dragged(2, 2, 32, true, false, false);
    dragged.Clean(0xABCDEF);
    // A payload carrying this id resolves to the registered buffer; id + 1 names nothing, so that
    // drop adds no entry.
    unsigned long id = DragAndDrop::RegisterDragImage(&dragged);
    auto imageOffer = [](unsigned long identity) {
        auto* data = new QMimeData;
        data->setData(DragAndDrop::MimeType, DragAndDrop::MakeImagePayload(identity));
        return data;
    };
    got.clear();
    std::unique_ptr<QMimeData> data(imageOffer(id));
    ASSERT_TRUE(DropOn(&button, data.get()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<2>(got[0]), 0xABCDEFu);
    std::unique_ptr<QMimeData> stale(imageOffer(id + 1));
    // The result is not asserted; only the unchanged entry count matters.
    DropOn(&button, stale.get());
    EXPECT_EQ(got.size(), 1u);

    // Without flag 1 nothing is accepted; a missing file or a colour does nothing.
    std::unique_ptr<QMimeData> file(FileOffer(withMask));
    EXPECT_FALSE(DropOn(&deaf, file.get()));
    std::unique_ptr<QMimeData> missing(FileOffer(dir.filePath("none.png")));
    DropOn(&button, missing.get());
    auto* colour = new QMimeData;
    colour->setData(DragAndDrop::MimeType, DragAndDrop::MakeColorPayload(0x123456));
    std::unique_ptr<QMimeData> colourOffer(colour);
    // A colour payload is refused already at the enter, so a drop is never sent.
    EXPECT_FALSE(DropOn(&button, colourOffer.get()));
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(QUIconButtonTest, ToolButtonWithoutIconShowsItsTipAsText)
{
    // Stderr is captured to check the message printed when the icon fails to load.
    testing::internal::CaptureStderr();
    QUToolButton missing(nullptr, "NoSuchIcon", "Grab Image", 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to load icon NoSuchIcon\n"), std::string::npos);
    // With no icon the tip becomes the button text, and the tooltip is left empty.
    EXPECT_EQ(missing.text(), "Grab Image");
    EXPECT_TRUE(missing.toolTip().isEmpty());
    EXPECT_FALSE(missing.acceptDrops());

    QUToolButton undo(nullptr, "Undo", "Undo", 0);
    EXPECT_EQ(undo.toolTip(), "Undo");
    EXPECT_EQ(undo.iconSize(), QSize(32, 32));
    // A 32-pixel icon plus 6 gives 38 by 38.
    EXPECT_EQ(undo.maximumSize(), QSize(38, 38));

    PixelBuffer picture(20, 10, 32, false, false, false);
    picture.Clean(0xFF0000);
    undo.SetIcon(&picture);
    // The 20 by 10 picture replaces the icon, so the limit becomes 26 by 16, again 6 more on each
    // side.
    EXPECT_EQ(undo.maximumSize(), QSize(26, 16));
    QUIconButton icon(nullptr, "Comic", "Comic", 0, nullptr);
    icon.SetIcon(&picture);
    // 20 plus a margin of 5 on each side gives 30, and 10 plus 10 gives 20.
    EXPECT_EQ(icon.size(), QSize(30, 20));
    icon.SetIcon(nullptr);
    // A null picture leaves the size from the previous icon as it was.
    EXPECT_EQ(icon.size(), QSize(30, 20));
}
