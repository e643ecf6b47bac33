/*
 * Tests for the colour swatch and its labelled wrapper, driven by synthetic drags, clicks and
 * popup menus. SetColor only records a colour and its history without signalling; drops, menu
 * choices and pipette picks are the paths that emit ColorChanged. Tessel wraps a payload in the
 * program's drag format, RunMenu answers the next popup before right-clicking, and Click delivers
 * a press and release pair. The pipette test shares one ImageFrame's GlobalStorage between the
 * swatches and its drawing area, so arming on a swatch and picking on the area meet through that
 * storage.
 */
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "DragAndDrop.h"
#include "DropEvents.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QUColorDragWidget.h"
#include "WidgetTestApp.h"
#include "WindowAnswer.h"

namespace {
// Puts the payload under DragAndDrop::MimeType and nothing else, so refusal cases can vary the
// payload apart from the format.
QMimeData* Tessel(const QByteArray& payload)
{
    auto* data = new QMimeData();
    data->setData(DragAndDrop::MimeType, payload);
    return data;
}

// Opens the swatch's popup with the menu button and picks the entry whose
// text is `choice` (none: Escape); returns the entries it offered.
QStringList RunMenu(QWidget* swatch, const QString& choice)
{
    QStringList offered;
    // The answer is set up before the click because the popup opens during it; the named local
    // keeps it alive until the function returns.
    auto answer = ChooseFromNextMenu(choice, &offered);
    QTest::mouseClick(swatch, Qt::RightButton);
    return offered;
}

class QUColorDragWidgetTest : public ::testing::Test
{
protected:
    // Calls WidgetTestApp before each test, since the widgets below need an application object.
    void SetUp() override { WidgetTestApp(); }
};
} // namespace

TEST_F(QUColorDragWidgetTest, ShowsItsColourAndSizeWithoutSignalling)
{
    // Flags 0 with 100 x 100 still gives the default 48 x 32, while flags 2 keeps 20 x 10, so the
    // size arguments count only with flag 2.
    QUColorDragWidget plain(nullptr, 0, nullptr, 100, 100, nullptr);
    QUColorDragWidget sized(nullptr, 2, nullptr, 20, 10, nullptr);
    EXPECT_EQ(plain.size(), QSize(48, 32));
    EXPECT_EQ(sized.size(), QSize(20, 10));

    QSignalSpy changed(&plain, &QUColorDragWidget::ColorChanged);
    plain.SetColor(0x3366CC);
    EXPECT_EQ(plain.GetColor(), 0x3366CCu);
    EXPECT_EQ(changed.count(), 0);

    // The colour is what the widget actually paints.
    plain.show();
    // Both the centre (24, 16) and the corner (0, 0) must show the colour, so the fill covers the
    // whole widget with no border at the edge.
    const QImage shot = plain.grab().toImage();
    EXPECT_EQ(shot.pixel(24, 16) & 0xFFFFFF, 0x3366CCu);
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0x3366CCu);
}

TEST_F(QUColorDragWidgetTest, HistoryKeepsTwelveColoursMostRecentFirst)
{
    QUColorDragWidget swatch(nullptr, 1, nullptr, 0, 0, nullptr);
    // Thirteen colours into twelve slots: index 0 holds 13, index 11 holds 2, and colour 1 has
    // dropped off the end.
    for (Pixel c = 1; c <= 13; ++c)
        swatch.SetColor(c);
    ASSERT_EQ(swatch.GetHistoryCount(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(swatch.GetHistoryColor(i), Pixel(13 - i)) << i; // colour 1 is gone

    swatch.SetColor(13); // already first: nothing moves
    EXPECT_EQ(swatch.GetHistoryColor(0), 13u);
    EXPECT_EQ(swatch.GetHistoryColor(1), 12u);

    swatch.SetColor(8); // entry 5 comes to the front, the rest keep their order
    // Colour 8 sat at index 5 (13 - 5); it moves to the front, 13 to 9 shift down by one, and 7 to
    // 2 keep their slots.
    const Pixel expected[12] = {8, 13, 12, 11, 10, 9, 7, 6, 5, 4, 3, 2};
    EXPECT_EQ(swatch.GetHistoryCount(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(swatch.GetHistoryColor(i), expected[i]) << i;
}

TEST_F(QUColorDragWidgetTest, ColourDropsAreTakenAndOtherPayloadsIgnored)
{
    QUColorDragWidget swatch(nullptr, 1, nullptr, 0, 0, nullptr);
    swatch.SetColor(0x112233);
    QSignalSpy changed(&swatch, &QUColorDragWidget::ColorChanged);

    // DragOnto returns (entered, dropped); an accepted colour sets the swatch, emits ColorChanged
    // once with that colour and puts it first in the history.
    EXPECT_EQ(DragOnto(&swatch, QUColorDragWidget::MakeDragData(0xFF8000)), std::make_pair(true, true));
    EXPECT_EQ(swatch.GetColor(), 0xFF8000u);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<Pixel>(), 0xFF8000u);
    EXPECT_EQ(swatch.GetHistoryColor(0), 0xFF8000u);

    struct Case
    {
        const char* what;
        QMimeData* data;
        bool entered; // the name alone decides at drag enter
    };
    auto* file = new QMimeData();
    file->setText("file:/tmp/picture.png");
    auto* other = new QMimeData();
    other->setData("text/plain", WithZero("Color=255"));
    // Only the program's format with a Color= name passes drag enter; Color=red gets that far but
    // is still refused at the drop, so it alone expects entered true.
    const Case refused[] = {
        {"image payload", Tessel(DragAndDrop::MakeImagePayload(1)), false},
        {"file name", file, false},
        {"colour under another format", other, false},
        {"unknown name", Tessel(WithZero("Colour=255")), false},
        {"colour without a number", Tessel(WithZero("Color=red")), true},
    };
    for (const Case& c : refused) {
        const auto [entered, dropped] = DragOnto(&swatch, c.data);
        EXPECT_EQ(entered, c.entered) << c.what;
        EXPECT_FALSE(dropped) << c.what;
    }
    // None of the refused drops changed the colour or emitted a signal, so the count is still the
    // one from the accepted drop.
    EXPECT_EQ(swatch.GetColor(), 0xFF8000u);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(QUColorDragWidgetTest, DragCarriesTheColourAsSignedDecimal)
{
    const struct
    {
        Pixel color;
        QByteArray bytes;
    } cases[] = {{255, WithZero("Color=255")}, {0, WithZero("Color=0")}, {0xFFFFFF, WithZero("Color=16777215")}};
    for (const auto& c : cases) {
        QMimeData* data = QUColorDragWidget::MakeDragData(c.color);
        EXPECT_EQ(data->formats(), QStringList{DragAndDrop::MimeType});
        EXPECT_EQ(data->data(DragAndDrop::MimeType), c.bytes);
        DragAndDrop reader;
        EXPECT_EQ(reader.GetMimeColor(data), int(c.color));
        delete data;
    }
}

TEST_F(QUColorDragWidgetTest, PopupOffersHistoryAndTakesAChoice)
{
    QUColorDragWidget swatch(nullptr, 1, nullptr, 0, 0, nullptr);
    swatch.show();
    // History is now FF0000, 00FF00, 0000FF; entry "Color 3" is the oldest, 0000FF, and choosing
    // it brings it to the front without changing the count of 3.
    for (Pixel c : {0x0000FFu, 0x00FF00u, 0xFF0000u})
        swatch.SetColor(c);
    QSignalSpy changed(&swatch, &QUColorDragWidget::ColorChanged);

    EXPECT_EQ(RunMenu(&swatch, "Color 3"), (QStringList{"From Image", "Color 1", "Color 2", "Color 3"}));
    EXPECT_EQ(swatch.GetColor(), 0x0000FFu);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<Pixel>(), 0x0000FFu);
    EXPECT_EQ(swatch.GetHistoryColor(0), 0x0000FFu);
    EXPECT_EQ(swatch.GetHistoryCount(), 3);

    // Escape and a pipette with no storage both leave the colour alone and emit nothing, so the
    // signal count stays at 1.
    RunMenu(&swatch, QString()); // closed without a choice
    RunMenu(&swatch, "From Image"); // no view: the pipette does nothing
    EXPECT_EQ(swatch.GetColor(), 0x0000FFu);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(QUColorDragWidgetTest, OpenSelectBoxOnlyWithFlagsAndAHiddenPanel)
{
    QWidget panel;
    const struct
    {
        unsigned int flags;
        bool shown;
        bool offered;
    } cases[] = {{5, false, true}, {5, true, false}, {0, false, false}};
    for (const auto& c : cases) {
        panel.setVisible(c.shown);
        QUColorDragWidget swatch(nullptr, c.flags, nullptr, 0, 0, &panel);
        swatch.show();
        swatch.SetColor(7);
        const QStringList seen = RunMenu(&swatch, c.offered ? "Open Select Box" : QString());
        EXPECT_EQ(seen.contains("Open Select Box"), c.offered) << c.flags << c.shown;
        EXPECT_EQ(seen.value(0), "From Image");
        // Only when the entry was chosen must the panel end up visible.
        EXPECT_TRUE(panel.isVisible() || !c.offered);
    }
}

TEST_F(QUColorDragWidgetTest, LabelledSwatchForwardsColourAndSignals)
{
    QUColorDragLabeledWidget labelled(nullptr, "Grid", 1, nullptr, nullptr);
    labelled.SetColor(0x445566);
    EXPECT_EQ(labelled.GetColor(), 0x445566u);
    EXPECT_EQ(labelled.GetSwatch()->size(), QSize(48, 32));
    EXPECT_EQ(labelled.findChild<QLabel*>()->text(), "Grid");

    QSignalSpy changed(&labelled, &QUColorDragLabeledWidget::ColorChanged);
    // The drop goes to the inner swatch, and the wrapper re-emits its ColorChanged with the same
    // colour.
    EXPECT_EQ(DragOnto(labelled.GetSwatch(), QUColorDragWidget::MakeDragData(0xABCDEF)).second, true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<Pixel>(), 0xABCDEFu);

    QSignalSpy dragged(&labelled, &QUColorDragLabeledWidget::DragStarted);
    // A DragStarted emitted by the inner swatch reaches the wrapper's own DragStarted with the
    // colour unchanged.
    emit labelled.GetSwatch()->DragStarted(0x123456);
    ASSERT_EQ(dragged.count(), 1);
    EXPECT_EQ(dragged.at(0).at(0).value<Pixel>(), 0x123456u);

    // SetLabelWidth(4) fixes the label to exactly four times the widest character of the
    // application font.
    labelled.SetLabelWidth(4);
    QLabel* label = labelled.findChild<QLabel*>();
    EXPECT_EQ(label->minimumWidth(), label->maximumWidth());
    EXPECT_EQ(label->minimumWidth(), 4 * QFontMetrics(QApplication::font()).maxWidth());
}

namespace {
// Sends press and release straight to the widget with sendEvent, so each is handled before Click
// returns; the release carries no held buttons.
void Click(QWidget* w, QPoint p, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}
} // namespace

TEST_F(QUColorDragWidgetTest, PipettePicksTheClickedPixelOnce)
{
    // Only pixel (10, 12) of the 40 x 30 image is set, and the area clicks below expect that area
    // point to land on that pixel.
    ImageFrame view(nullptr, 1, 200, 160);
    auto* image = new PixelBuffer(40, 30, 32, false, false, false);
    image->Set(10, 12, 0x00A1B2C3);
    view.ReplacePixelbuffer(image);
    view.show();
    QApplication::processEvents();
    DrawingArea* area = view.GetDrawingArea();
    GlobalStorage* storage = view.GetGlobalStorage();

    QUColorDragWidget swatch(nullptr, 1, storage, 0, 0, nullptr);
    QUColorDragWidget without(nullptr, 0, storage, 0, 0, nullptr);
    swatch.SetColor(1);
    without.SetColor(1);
    QSignalSpy changed(&swatch, &QUColorDragWidget::ColorChanged);
    QSignalSpy unchanged(&without, &QUColorDragWidget::ColorChanged);

    // Without flag 1 a middle click arms nothing, so the area keeps its ordinary cursor.
    Click(&without, QPoint(5, 5), Qt::MiddleButton); // no flag 1: no pipette
    EXPECT_NE(area->cursor().shape(), Qt::BitmapCursor);

    // A middle click arms the pick and gives the area a bitmap cursor; the next left click on the
    // area sets the swatch to that pixel, emits once and restores the arrow.
    Click(&swatch, QPoint(5, 5), Qt::MiddleButton);
    EXPECT_EQ(area->cursor().shape(), Qt::BitmapCursor);
    Click(area, QPoint(10, 12), Qt::LeftButton);
    EXPECT_EQ(swatch.GetColor(), 0xA1B2C3u);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<Pixel>(), 0xA1B2C3u);
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);

    // Outside the image the pick is black; later clicks pick nothing.
    Click(&swatch, QPoint(5, 5), Qt::MiddleButton);
    // (150, 120) lies past the 40 x 30 image, so the pick gives black.
    Click(area, QPoint(150, 120), Qt::LeftButton);
    EXPECT_EQ(swatch.GetColor(), 0u);
    // The pick was used up by the previous click, so this one changes nothing and the signal count
    // stays at 2.
    Click(area, QPoint(10, 12), Qt::LeftButton);
    EXPECT_EQ(swatch.GetColor(), 0u);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(unchanged.count(), 0);

    // A swatch deleted while its pick waits leaves nothing armed behind.
    auto* gone = new QUColorDragWidget(nullptr, 1, storage, 0, 0, nullptr);
    // Deleting the armed swatch must withdraw its pick: the following area click leaves the
    // surviving swatch at 0.
    Click(gone, QPoint(5, 5), Qt::MiddleButton);
    delete gone;
    Click(area, QPoint(10, 12), Qt::LeftButton);
    EXPECT_EQ(swatch.GetColor(), 0u);

    // Armed twice, the pick keeps its cursor, and deleting the swatch still
    // withdraws it.
    auto* twice = new QUColorDragWidget(nullptr, 1, storage, 0, 0, nullptr);
    // Arming the same swatch twice keeps the bitmap cursor, and deleting it still leaves no pick
    // behind.
    Click(twice, QPoint(5, 5), Qt::MiddleButton);
    Click(twice, QPoint(5, 5), Qt::MiddleButton);
    EXPECT_EQ(area->cursor().shape(), Qt::BitmapCursor);
    delete twice;
    Click(area, QPoint(10, 12), Qt::LeftButton);
    EXPECT_EQ(swatch.GetColor(), 0u);
}
