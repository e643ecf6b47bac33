/*
 * Tests the colour-or-pattern chooser, whose colour, pattern and motive boxes act as one choice
 * mapped to brush modes 0, 1 and 2, beside a colour swatch and a pattern swatch. Helpers build a
 * striped test image, drop it through the drag registry, read the checked boxes as a string and
 * record the chooser's signals in order. The tests cover clicks, drops onto the swatches, setters
 * that announce nothing, writing to and loading from documents, and document values held to the
 * controls' ranges.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "DragAndDrop.h"
#include "DropEvents.h"
#include "ObjectDocument.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "QUColorOrPattern.h"
#include "QUImageDragLabel.h"
#include "TesselFileWriter.h"
#include "WidgetTestApp.h"

// Readable lists in failure messages.
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '"' << list.join("\", \"").toStdString() << '"';
}

namespace {
// Builds a two-colour checkerboard: pixel (x, y) takes first when x + y is even, else second, so
// (0, 0) is first and (1, 0) is second; the caller owns the returned buffer.
PixelBuffer* StripedImage(int width, int height, Pixel first, Pixel second)
{
    auto* image = new PixelBuffer(width, height, 32, true, true, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->SetRaw(x, y, (x + y) % 2 ? second : first);
    image->GetSelectionMask()->Clean(1);
    return image;
}

// Which boxes are checked, as "C", "P", "M" in that order.
std::string Checked(QUColorOrPattern& chooser)
{
    // The fixed C, P, M order lets one string compare all three boxes at once; it is empty when no
    // box is checked.
    std::string boxes;
    if (chooser.GetColorBox()->isChecked())
        boxes += "C";
    if (chooser.GetPatternBox()->isChecked())
        boxes += "P";
    if (chooser.GetMotiveBox()->isChecked())
        boxes += "M";
    return boxes;
}

void DropImage(QWidget* target, PixelBuffer* image)
{
    // The drag data carries only the registered id, so the image is reachable through the registry
    // just for the drop and is withdrawn straight after it.
    const unsigned long id = DragAndDrop::RegisterDragImage(image);
    DragOnto(target, QUImageDragLabel::MakeDragData(id));
    DragAndDrop::WithdrawDragImage();
}

// The chooser's signals in the order they came.
struct Signals
{
    // Each slot appends a tag to m_l_Order, so a test checks both which signals came and their
    // order; a mode change is tagged with its value, e.g. "mode 1".
    explicit Signals(QUColorOrPattern* chooser)
    {
        QObject::connect(chooser, &QUColorOrPattern::ImageDropped, [this](PixelBuffer* image) {
            m_l_Order << "image";
            m_p_LastImage = image;
        });
        QObject::connect(chooser, &QUColorOrPattern::ColorChanged, [this](Pixel color) {
            m_l_Order << "color";
            m_px_LastColor = color;
        });
        QObject::connect(chooser, &QUColorOrPattern::ModeChange, [this](BrushMode mode) {
            m_l_Order << QString("mode %1").arg(mode);
        });
    }
    QStringList m_l_Order;
    // Kept as announced and never deleted here; tests compare it with the chooser's own pattern
    // pointer.
    PixelBuffer* m_p_LastImage = nullptr;
    Pixel m_px_LastColor = 0;
};

class QUColorOrPatternTest : public ::testing::Test
{
protected:
    void SetUp() override { WidgetTestApp(); }
};
} // namespace

// A fresh chooser has the colour box checked, mode 0, colour 0 and no pattern; the colour swatch
// is 64 square and the pattern swatch 65.
TEST_F(QUColorOrPatternTest, StartsWithTheColourChosen)
{
    QUColorOrPattern chooser(nullptr, nullptr, nullptr);
    EXPECT_EQ(Checked(chooser), "C");
    EXPECT_EQ(chooser.GetActiveMode(), 0);
    EXPECT_EQ(chooser.GetColor(), 0u);
    EXPECT_EQ(chooser.GetPattern(), nullptr);
    EXPECT_EQ(chooser.GetColorSwatch()->GetColor(), 0u);
    EXPECT_EQ(chooser.GetColorSwatch()->size(), QSize(64, 64));
    EXPECT_EQ(chooser.GetPatternSwatch()->size(), QSize(65, 65));
}

// Each row is a click, the boxes checked after it and the mode; switching off the checked box
// hands over C to P, P to C and M to C.
TEST_F(QUColorOrPatternTest, BoxesActAsOneChoiceAndTheModeFollowsTheCheckedBox)
{
    QUColorOrPattern chooser(nullptr, nullptr, nullptr);
    chooser.show();
    Signals seen(&chooser);
    // Each click, then the boxes checked, the mode and the one signal.
    const struct
    {
        const char* click;
        const char* checked;
        BrushMode mode;
    } steps[] = {
        {"P", "P", 1}, {"M", "M", 2}, {"P", "P", 1}, {"C", "C", 0},
        {"C", "P", 1}, // the checked box switched off: the next one takes over
        {"P", "C", 0}, {"M", "M", 2}, {"M", "C", 0},
    };
    for (const auto& s : steps) {
        QCheckBox* box = s.click[0] == 'C' ? chooser.GetColorBox()
                         : s.click[0] == 'P' ? chooser.GetPatternBox()
                                             : chooser.GetMotiveBox();
        seen.m_l_Order.clear();
        // The click lands 5 pixels in at half height, so it hits the box whatever the box's width.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
        EXPECT_EQ(Checked(chooser), s.checked) << "after " << s.click;
        EXPECT_EQ(chooser.GetActiveMode(), s.mode) << "after " << s.click;
        // Exactly one mode signal per click, and its value matches GetActiveMode.
        EXPECT_EQ(seen.m_l_Order, QStringList{QString("mode %1").arg(s.mode)}) << "after " << s.click;
    }

    // The program switching the colour on acts as a click on its box.
    chooser.GetMotiveBox()->click();
    // Cleared after the motive click, so only what SetColorActive emits is counted.
    seen.m_l_Order.clear();
    // Switching the colour off while the motive is checked changes nothing; switching it on checks
    // the colour box and sends one "mode 0".
    chooser.SetColorActive(false);
    EXPECT_EQ(Checked(chooser), "M");
    chooser.SetColorActive(true);
    EXPECT_EQ(Checked(chooser), "C");
    EXPECT_EQ(chooser.GetActiveMode(), 0);
    EXPECT_EQ(seen.m_l_Order, QStringList{"mode 0"});
}

TEST_F(QUColorOrPatternTest, SwatchesChangeColourAndPatternButNotTheMode)
{
    QUColorOrPattern chooser(nullptr, nullptr, nullptr);
    Signals seen(&chooser);

    // A colour dropped on its swatch sets the colour and sends one "color", with no mode change.
    DragOnto(chooser.GetColorSwatch(), QUColorDragWidget::MakeDragData(0x204060));
    EXPECT_EQ(chooser.GetColor(), 0x204060u);
    EXPECT_EQ(seen.m_l_Order, QStringList{"color"});
    EXPECT_EQ(seen.m_px_LastColor, 0x204060u);

    // The dropped image is announced; the chooser keeps and shows a copy.
    std::unique_ptr<PixelBuffer> image(StripedImage(5, 3, 0x112233, 0x445566));
    seen.m_l_Order.clear();
    DropImage(chooser.GetPatternSwatch(), image.get());
    EXPECT_EQ(seen.m_l_Order, QStringList{"image"});
    PixelBuffer* pattern = chooser.GetPattern();
    ASSERT_NE(pattern, nullptr);
    // The stored pattern is a copy whose pixels match the dropped image; the swatch shows that
    // same stored buffer.
    EXPECT_TRUE(pattern->CompareBuffer(image.get(), true));
    EXPECT_EQ(chooser.GetPatternSwatch()->GetPixelBuffer(), pattern);
    EXPECT_EQ(chooser.GetActiveMode(), 0);
    EXPECT_EQ(Checked(chooser), "C");

    // Set by the program: shown, never announced.
    seen.m_l_Order.clear();
    chooser.SetColor(0x00FF00);
    // SetPattern copies, so the stored pointer differs from the argument; passing the chooser's
    // own pattern back keeps its pixels intact.
    chooser.SetPattern(image.get());
    EXPECT_NE(chooser.GetPattern(), image.get());
    EXPECT_TRUE(chooser.GetPattern()->CompareBuffer(image.get(), true));
    chooser.SetPattern(chooser.GetPattern()); // its own pattern again
    EXPECT_TRUE(chooser.GetPattern()->CompareBuffer(image.get(), true));
    EXPECT_EQ(chooser.GetColorSwatch()->GetColor(), 0x00FF00u);
    // A null pattern clears both the chooser and its swatch, and none of these setters emits a
    // signal.
    chooser.SetPattern(nullptr);
    EXPECT_EQ(chooser.GetPattern(), nullptr);
    EXPECT_EQ(chooser.GetPatternSwatch()->GetPixelBuffer(), nullptr);
    EXPECT_TRUE(seen.m_l_Order.isEmpty());
}

TEST_F(QUColorOrPatternTest, DocumentsKeepModeColourAndPattern)
{
    std::unique_ptr<PixelBuffer> image(StripedImage(6, 4, 0xABCDEF, 0x010203));
    QUColorOrPattern written(nullptr, nullptr, nullptr);
    written.GetPatternBox()->click();
    written.SetColor(0xFFEEDD);
    written.SetPattern(image.get());

    ObjectDocument withPattern;
    // Where the paint panel reads its chooser, and so the pattern.
    ASSERT_TRUE(withPattern.Write(
        [&](TesselFileWriter& w) {
            // The "After" value written after the structure lets the test check that LoadFile
            // stops exactly at the structure's end.
            EXPECT_EQ(written.WriteFile(&w, "BrushColorWidget"), 0);
            w.AddValue("After", 1);
        },
        {"MainFrame=MainFrame", "PaintBox=PaintBox"}));
    QUColorOrPattern read(nullptr, nullptr, nullptr);
    Signals seen(&read);
    TesselFileWriter* reader = withPattern.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    // Loading announces the pattern, then the colour, then one "mode 1", and the announced image
    // is the stored pattern.
    EXPECT_EQ(read.LoadFile(reader), 0);
    EXPECT_EQ(withPattern.NextKey(), "After");
    EXPECT_EQ(read.GetActiveMode(), 1);
    EXPECT_EQ(Checked(read), "P");
    EXPECT_EQ(read.GetColor(), 0xFFEEDDu);
    EXPECT_EQ(read.GetColorSwatch()->GetColor(), 0xFFEEDDu);
    ASSERT_NE(read.GetPattern(), nullptr);
    EXPECT_TRUE(read.GetPattern()->CompareBuffer(image.get(), false));
    EXPECT_EQ(read.GetPatternSwatch()->GetPixelBuffer(), read.GetPattern());
    // One announcement of each, in this order, and one mode change only.
    EXPECT_EQ(seen.m_l_Order, (QStringList{"image", "color", "mode 1"}));
    EXPECT_EQ(seen.m_p_LastImage, read.GetPattern());

    // A document without a pattern takes the chooser's away.
    QUColorOrPattern plain(nullptr, nullptr, nullptr);
    ObjectDocument withoutPattern;
    // A chooser without a pattern writes a document that, once loaded, clears the reader's
    // pattern.
    ASSERT_TRUE(withoutPattern.Write([&](TesselFileWriter& w) { EXPECT_EQ(plain.WriteFile(&w, "Brush"), 0); }));
    seen.m_l_Order.clear();
    reader = withoutPattern.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    read.LoadFile(reader);
    EXPECT_EQ(read.GetPattern(), nullptr);
    EXPECT_EQ(read.GetPatternSwatch()->GetPixelBuffer(), nullptr);
    // Loading still announces an image, here null, with the colour and "mode 0".
    EXPECT_EQ(seen.m_l_Order, (QStringList{"image", "color", "mode 0"}));
    EXPECT_EQ(seen.m_p_LastImage, nullptr);
    EXPECT_EQ(Checked(read), "C");
}

// Modes outside 0..2 and colours outside 0..0xFFFFFF are clamped: 7 gives 2, -3 gives 0, 16777216
// and 99999999999 give 0xFFFFFF, -1 gives 0; unreadable "x" gives mode 0.
TEST_F(QUColorOrPatternTest, ValuesFromDocumentsAreHeldToTheControls)
{
    const struct
    {
        const char* mode;
        const char* color;
        BrushMode wantMode;
        Pixel wantColor;
        const char* checked;
    } cases[] = {
        {"2", "255", 2, 255, "M"},
        {"7", "16777216", 2, 0xFFFFFF, "M"},
        {"-3", "-1", 0, 0, "C"},
        {"x", "99999999999", 0, 0xFFFFFF, "C"},
    };
    for (const auto& c : cases) {
        ObjectDocument document;
        ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
            w.StartStructure("Brush", "QUColorOrPattern");
            w.AddValue("Unknown", 5);
            w.StartStructure("Nested", "Something");
            // The nested BrushMode of 1 would give mode 1 if read, so a wanted mode other than 1
            // shows that it was skipped.
            w.AddValue("BrushMode", 1); // inside a structure it does not know: skipped
            w.FinishStructure();
            w.AddValue("BrushMode", c.mode);
            w.AddValue("CurrentColor", c.color);
            // A pattern structure that holds no pixels is no pattern.
            w.StartStructure("CurrentPattern", "PixelBuffer");
            w.AddValue("Width", 0);
            w.AddValue("Height", 3);
            w.FinishStructure();
            w.FinishStructure();
            w.AddValue("After", 1);
        }));
        QUColorOrPattern chooser(nullptr, nullptr, nullptr);
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_NE(reader, nullptr);
        chooser.LoadFile(reader);
        // Reading on to "After" shows the unknown value and nested structure were consumed without
        // losing the reader's place.
        EXPECT_EQ(document.NextKey(), "After") << c.mode;
        EXPECT_EQ(chooser.GetActiveMode(), c.wantMode) << c.mode;
        EXPECT_EQ(chooser.GetColor(), c.wantColor) << c.color;
        EXPECT_EQ(Checked(chooser), c.checked) << c.mode;
        EXPECT_EQ(chooser.GetPattern(), nullptr) << c.mode;
    }
}
