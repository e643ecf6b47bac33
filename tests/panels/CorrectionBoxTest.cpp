/*
 * Tests the colour correction panel by driving its widgets with the keyboard and mouse. Each test
 * works on a 32 by 24 picture of channel ramps, which may carry a selection or safety mask. It
 * then checks the image, the drawn view, the undo index, the message count and the histograms
 * against values worked out independently here. GammaTable and Map give the expected pixels, and
 * Changes says which pixels a mask leaves alone. SetUp opens the default window, and later calls
 * to Open rebind the fixture pointers to whichever window was opened last.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "CorrectionBox.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ChangeCounter.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "NamedControl.h"
#include "MessageServer.h"
#include "ObjectDocument.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "PixelVector.h"
#include "QUCorrectionCurve.h"
#include "TesselFileWriter.h"
#include "Undo.h"

namespace {

using Table = std::array<unsigned char, 256>;


// The power curve of a gamma value, rounded: what the editor's gamma mode stands for.
Table GammaTable(double gamma)
{
    // Each entry is 255·(i/255)^gamma, rounded half up and clamped to a byte. For gamma 2 at
    // i=128: 0.50196² = 0.25196, times 255 is 64.25, plus 0.5 floors to 64. For gamma 0.5 at i=64:
    // √0.25098 = 0.50098, times 255 is 127.75, which gives 128.
    Table t;
    for (int i = 0; i < 256; ++i)
        t[i] = (unsigned char)std::clamp((int)std::floor(255.0 * std::pow(i / 255.0, gamma) + 0.5), 0, 255);
    return t;
}

// With gamma 1, the +0.5 rounding absorbs floating error, so each value maps to itself.
Table Identity() { return GammaTable(1.0); }

// Looks up each byte of a 0xRRGGBB pixel in its own table and drops any bits above 24. With gamma
// 2 on all three channels, 0x408000 gives red 64→16, green 128→64 and blue 0→0, which is 0x104000.
Pixel Map(Pixel p, const Table& r, const Table& g, const Table& b)
{
    return Pixel(r[p >> 16 & 0xFF]) << 16 | Pixel(g[p >> 8 & 0xFF]) << 8 | Pixel(b[p & 0xFF]);
}

// Chooses which mask NewPicture fills; Changes must stay in step with it.
enum Masks { NoMask, SelectionLeft, SafetyTop };

// Ramps over all three channels; a mask covers the left half or the top half.
PixelBuffer* NewPicture(Masks masks)
{
    auto* image = new PixelBuffer(32, 24, 32, masks == SelectionLeft, masks == SafetyTop, true);
    // Red is x·8, so x=31 gives 248 and never overflows. Green (y·11)%256 reaches 253 at y=23.
    // Blue x·5+y·3 peaks at 155+69=224, so every channel fits its byte without clamping.
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            image->SetRaw(x, y, Pixel(x * 8) << 16 | Pixel((y * 11) % 256) << 8 | Pixel((x * 5 + y * 3) % 256));
    if (masks == SelectionLeft) {
        // The left 16 of the 32 columns are selected, and the mask is switched on only after it
        // has been filled.
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                image->GetSelectionMask()->SetRaw(x, y, x < 16 ? 1 : 0);
        image->SetSelectionMaskActive(true);
    } else if (masks == SafetyTop) {
        // The top 12 of the 24 rows are marked, so only rows 12 to 23 may change.
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                image->GetSafetyMask()->SetRaw(x, y, y < 12 ? 1 : 0);
        image->SetSafetyMaskActive(true);
    }
    return image;
}

// Whether a pixel is changed by "Apply" under the picture's masks.
bool Changes(Masks masks, int x, int y)
{
    // Under SelectionLeft only columns 0 to 15 change, under SafetyTop only rows 12 to 23, and
    // with no mask every pixel changes. Pixel (20,5) therefore changes only for NoMask.
    return masks == SelectionLeft ? x < 16 : masks == SafetyTop ? y >= 12 : true;
}

// Switches an editor to its power curve with the keyboard and types the gamma value.
void TypeGamma(QUCorrectionCurve* curve, const char* gamma)
{
    // A single Down press moves the mode box from index 0 to 1, and the assertion confirms the
    // editor now reports its power curve. The field is cleared first so the typed text replaces
    // the old value: typing "2" over "0.5" would otherwise read "0.52".
    if (curve->GetModeBox()->currentIndex() != 1)
        QTest::keyClick(curve->GetModeBox(), Qt::Key_Down);
    ASSERT_EQ(curve->GetMode(), 1);
    curve->GetGammaField()->clear();
    QTest::keyClicks(curve->GetGammaField(), gamma);
}

// Copies 256 bytes from a panel table so it can be compared with == against a Table. The pointer
// must address at least that many bytes.
Table TableOf(const unsigned char* t)
{
    Table copy;
    std::copy(t, t + 256, copy.begin());
    return copy;
}

class CorrectionBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { Open(m_Test, NoMask); }
    // Events are processed after the image is replaced so the window and panel have reacted to the
    // new picture before any check reads them.
    void Open(PanelTestWindow& test, Masks masks)
    {
        m_p_Window = test.Window();
        m_p_Box = qobject_cast<CorrectionBox*>(m_p_Window->GetPanel(PanelFactory::CorrectionPanel));
        ASSERT_NE(m_p_Box, nullptr);
        m_p_Window->ReplaceNewImage(NewPicture(masks), "picture.png");
        m_p_Window->show();
        QApplication::processEvents();
    }
    // Waiting for exposure matters because showing the panel is one of the moments its histograms
    // are counted.
    void ShowPanel()
    {
        m_p_Box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_p_Box));
    }
    // Storage and Image are looked up again on each call, so a replaced buffer is picked up.
    GlobalStorage* Storage() { return m_p_Window->GetImageFrame()->GetGlobalStorage(); }
    PixelBuffer* Image() { return Storage()->m_p_PixelBuffer; }
    // Pixels where the view (zoom 1, not scrolled) differs from the image mapped through the tables.
    int ShownDifferently(const Table& r, const Table& g, const Table& b)
    {
        // Counts mismatches between the drawn view, with alpha masked off, and the current image
        // mapped through the tables. Zero means all 768 pixels agree.
        const QImage* shown = m_p_Window->GetImageFrame()->GetDrawingArea()->GetImage();
        int wrong = 0;
        for (int y = 0; y < Image()->GetHeight(); ++y)
            for (int x = 0; x < Image()->GetWidth(); ++x)
                wrong += (shown->pixel(x, y) & 0xFFFFFF) != Map(Image()->Get(x, y), r, g, b);
        return wrong;
    }
    int ShownUnchanged() { return ShownDifferently(Identity(), Identity(), Identity()); }

    PanelTestWindow m_Test;
    MainFrame* m_p_Window = nullptr;
    CorrectionBox* m_p_Box = nullptr;
};

} // namespace

TEST_F(CorrectionBoxTest, StartsInLightnessModeWithIdentityCurves)
{
    CorrectionBox& box = *m_p_Box;
    EXPECT_EQ(box.windowTitle(), "Color Correction");
    EXPECT_EQ(box.GetPositionKey(), "CorrectionBox");
    EXPECT_EQ(box.GetMode(), CorrectionBox::LightnessMode);
    // Group id 0 is the lightness choice; a later test compares GetMode directly against
    // checkedId.
    EXPECT_EQ(Named<QButtonGroup>(box, "TypeGroup")->checkedId(), 0);
    // "Refresh Histogram" sits beside the choices but is not one of them.
    EXPECT_EQ(Named<QButtonGroup>(box, "TypeGroup")->buttons().size(), 2);
    EXPECT_FALSE(Named<QGroupBox>(box, "LightnessGroup")->isHidden());
    EXPECT_TRUE(Named<QGroupBox>(box, "ColorGroup")->isHidden());
    EXPECT_FALSE(Named<QCheckBox>(box, "VisibleBox")->isChecked());
    EXPECT_FALSE(box.IsPreviewVisible());
    for (const unsigned char* t :
         {box.GetLightnessTable(), box.GetRedTable(), box.GetGreenTable(), box.GetBlueTable()})
        EXPECT_EQ(TableOf(t), Identity());
}

// "Apply" maps the pixels through the curves of the mode, inside the
// masks, as one undo state, and leaves the preview off.
TEST_F(CorrectionBoxTest, ApplyMapsThePixelsThroughTheCurves)
{
    // Mode 0 is lightness and mode 1 is colour. Cases may change the mask, so each one opens its
    // own PanelTestWindow.
    const struct
    {
        const char* name;
        Masks masks;
        int mode;
        const char* lightness; // gamma values typed; null leaves the editor alone
        const char* red;
        const char* green;
        const char* blue;
        bool preview;
    } cases[] = {
        {"lightness 0.5", NoMask, 0, "0.5", nullptr, nullptr, nullptr, false},
        {"lightness 2 during the preview", NoMask, 0, "2", nullptr, nullptr, nullptr, true},
        {"colours 2, 0.5, untouched", NoMask, 1, nullptr, "2", "0.5", nullptr, false},
        {"lightness 3 in the selection", SelectionLeft, 0, "3", nullptr, nullptr, nullptr, false},
        {"colours outside the protected half", SafetyTop, 1, nullptr, "0.5", "0.5", "2", true},
        {"colour curves ignore the lightness curve", NoMask, 1, "3", nullptr, "2", nullptr, false},
        {"identity", NoMask, 0, nullptr, nullptr, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        PanelTestWindow test;
        Open(test, c.masks);
        ShowPanel();
        CorrectionBox& box = *m_p_Box;
        if (c.mode == 1)
            ClickIndicator(Named<QButtonGroup>(box, "TypeGroup")->button(1));
        const std::pair<const char*, QUCorrectionCurve*> curves[] = {
            {c.lightness, Named<QUCorrectionCurve>(box, "LightnessCurve")},
            {c.red, Named<QUCorrectionCurve>(box, "RedCurve")},
            {c.green, Named<QUCorrectionCurve>(box, "GreenCurve")},
            {c.blue, Named<QUCorrectionCurve>(box, "BlueCurve")}};
        for (const auto& [gamma, curve] : curves)
            if (gamma)
                TypeGamma(curve, gamma);
        if (c.preview)
            ClickIndicator(Named<QCheckBox>(box, "VisibleBox"));

        // An editor left alone is expected to keep the identity table; atof turns "0.5" into 0.5.
        auto table = [](const char* gamma) { return gamma ? GammaTable(std::atof(gamma)) : Identity(); };
        // In mode 0 all three channels use the lightness curve; in mode 1 each channel uses its
        // own curve. In the case that types lightness 3 in mode 1, this is why that curve has no
        // effect.
        const Table r = table(c.mode == 0 ? c.lightness : c.red);
        const Table g = table(c.mode == 0 ? c.lightness : c.green);
        const Table b = table(c.mode == 0 ? c.lightness : c.blue);
        // A second picture built from the same mask has the same pixels and serves as the
        // reference for "before".
        std::unique_ptr<PixelBuffer> original(NewPicture(c.masks));
        ChangeCounter changes(Storage()->m_p_MessageServer);
        // Apply must add exactly one undo state, so the index before the click is kept.
        const int states = m_p_Window->GetUndo()->GetActualImageIndex();
        QTest::mouseClick(Named<QPushButton>(box, "ApplyButton"), Qt::LeftButton);

        int wrong = 0;
        for (int y = 0; y < original->GetHeight(); ++y)
            for (int x = 0; x < original->GetWidth(); ++x) {
                const Pixel before = original->Get(x, y);
                // For example, with lightness 0.5 and no mask, pixel (8,0) is 0x400028 and must
                // become 0x800065: 64→128, 0→0, and 40→101 because √0.15686·255 = 100.995. Under
                // SelectionLeft, pixel (20,0) must keep its old value.
                wrong += Image()->Get(x, y) != (Changes(c.masks, x, y) ? Map(before, r, g, b) : before);
            }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(changes.m_i_Count, 1) << c.name;
        EXPECT_EQ(m_p_Window->GetUndo()->GetActualImageIndex(), states + 1) << c.name;
        EXPECT_FALSE(Named<QCheckBox>(box, "VisibleBox")->isChecked()) << c.name;
        EXPECT_FALSE(box.IsPreviewVisible()) << c.name;
        // The view must match the image after Apply, which now holds the applied values, rather
        // than a preview drawn on top of them.
        EXPECT_EQ(ShownUnchanged(), 0) << c.name << ": the view shows the image without preview";
        // The curves stay as the user left them.
        EXPECT_EQ(TableOf(c.mode == 0 ? box.GetLightnessTable() : box.GetRedTable()), r) << c.name;

        // Undo must restore every pixel, including those inside a mask.
        m_p_Window->UndoMenu();
        EXPECT_TRUE(Image()->CompareBuffer(original.get(), false)) << c.name;
    }
}

TEST_F(CorrectionBoxTest, PreviewShowsTheCurvesWithoutChangingTheImage)
{
    ShowPanel();
    CorrectionBox& box = *m_p_Box;
    std::unique_ptr<PixelBuffer> original(NewPicture(NoMask));
    ChangeCounter changes(Storage()->m_p_MessageServer);
    // Each of these tables differs from the identity, so a view drawn through them cannot pass
    // ShownUnchanged by accident.
    const Table half = GammaTable(0.5), two = GammaTable(2.0), three = GammaTable(3.0);

    // Changing a curve without the preview leaves the view alone.
    TypeGamma(Named<QUCorrectionCurve>(box, "LightnessCurve"), "2");
    EXPECT_EQ(ShownUnchanged(), 0);
    ClickIndicator(Named<QCheckBox>(box, "VisibleBox"));
    EXPECT_TRUE(box.IsPreviewVisible());
    EXPECT_EQ(ShownDifferently(two, two, two), 0);

    // While previewing, every change shows at once.
    TypeGamma(Named<QUCorrectionCurve>(box, "LightnessCurve"), "0.5");
    EXPECT_EQ(ShownDifferently(half, half, half), 0);
    TypeGamma(Named<QUCorrectionCurve>(box, "RedCurve"), "3");
    // Typing in the red editor while lightness mode is still on moves the view to the colour
    // tables: red 3, with green and blue untouched.
    EXPECT_EQ(ShownDifferently(three, Identity(), Identity()), 0) << "the last changed editor's tables";

    // The mode hands over its tables.
    ClickIndicator(Named<QButtonGroup>(box, "TypeGroup")->button(1));
    EXPECT_FALSE(Named<QGroupBox>(box, "LightnessGroup")->isVisible());
    EXPECT_TRUE(Named<QGroupBox>(box, "ColorGroup")->isVisible());
    TypeGamma(Named<QUCorrectionCurve>(box, "BlueCurve"), "2");
    EXPECT_EQ(ShownDifferently(three, Identity(), two), 0);
    ClickIndicator(Named<QButtonGroup>(box, "TypeGroup")->button(0));
    EXPECT_EQ(ShownDifferently(half, half, half), 0);
    ClickIndicator(Named<QButtonGroup>(box, "TypeGroup")->button(1));
    EXPECT_EQ(ShownDifferently(three, Identity(), two), 0);

    // Unchecking and closing withdraw the preview.
    ClickIndicator(Named<QCheckBox>(box, "VisibleBox"));
    EXPECT_EQ(ShownUnchanged(), 0);
    ClickIndicator(Named<QCheckBox>(box, "VisibleBox"));
    EXPECT_NE(ShownUnchanged(), 0);
    QTest::mouseClick(box.GetCloseButton(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(Named<QCheckBox>(box, "VisibleBox")->isChecked());
    EXPECT_FALSE(box.IsPreviewVisible());
    EXPECT_EQ(ShownUnchanged(), 0);

    // None of the preview steps may touch the image or produce a counted message.
    EXPECT_TRUE(Image()->CompareBuffer(original.get(), false));
    EXPECT_EQ(changes.m_i_Count, 0);
}

TEST_F(CorrectionBoxTest, ANewOrResizedImageTurnsThePreviewOffAndKeepsTheCurves)
{
    ShowPanel();
    CorrectionBox& box = *m_p_Box;
    TypeGamma(Named<QUCorrectionCurve>(box, "LightnessCurve"), "2");
    // Each pass checks the box again, because the previous pass expects it to have been turned
    // off.
    for (const char* how : {"new buffer", "resize"}) {
        ClickIndicator(Named<QCheckBox>(box, "VisibleBox"));
        ASSERT_TRUE(box.IsPreviewVisible()) << how;
        if (std::string(how) == "new buffer")
            m_p_Window->ReplaceNewImage(NewPicture(NoMask), "other.png");
        else
            Storage()->m_p_MessageServer->SendMessage(0, m_p_Window, "ImageResize", nullptr);
        EXPECT_FALSE(box.IsPreviewVisible()) << how;
        EXPECT_FALSE(Named<QCheckBox>(box, "VisibleBox")->isChecked()) << how;
        EXPECT_EQ(ShownUnchanged(), 0) << how;
        EXPECT_EQ(TableOf(box.GetLightnessTable()), GammaTable(2.0)) << how;
    }
}

// The histograms are counted when the panel is shown, the mode changes,
// after "Apply" and on request, never while the image is drawn on.
TEST_F(CorrectionBoxTest, HistogramsAreCountedOnlyWhenTheirTimeComes)
{
    // A lightness bin is the integer mean of the three channels. For 0x400028 that is (64+0+40)/3
    // = 34.
    std::array<unsigned, 256> lightness{}, red{}, green{}, blue{};
    for (int y = 0; y < Image()->GetHeight(); ++y)
        for (int x = 0; x < Image()->GetWidth(); ++x) {
            const Pixel p = Image()->Get(x, y);
            ++lightness[((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3];
            ++red[p >> 16 & 0xFF];
            ++green[p >> 8 & 0xFF];
            ++blue[p & 0xFF];
        }
    CorrectionBox& box = *m_p_Box;
    auto counts = [](PixelVector* v) {
        std::array<unsigned, 256> a{};
        for (int i = 0; i < 256; ++i)
            a[i] = v->Get(i);
        return a;
    };
    ShowPanel();
    EXPECT_EQ(counts(box.GetLightnessHistogram()), lightness);
    EXPECT_EQ(counts(box.GetRedHistogram()), red);
    EXPECT_EQ(counts(box.GetGreenHistogram()), green);
    EXPECT_EQ(counts(box.GetBlueHistogram()), blue);

    // all is 32·24 = 768, the count one bin holds when the picture is a single colour.
    const unsigned all = unsigned(Image()->GetWidth() * Image()->GetHeight());
    // Filling the buffer directly must leave the counts as they were until Refresh is pressed.
    Image()->Clean(0x000000);
    EXPECT_EQ(counts(box.GetLightnessHistogram()), lightness) << "drawing leaves them";
    QTest::mouseClick(Named<QPushButton>(box, "RefreshButton"), Qt::LeftButton);
    EXPECT_EQ(box.GetLightnessHistogram()->Get(0), all);
    EXPECT_EQ(box.GetBlueHistogram()->Get(0), all);
    EXPECT_EQ(box.GetMode(), CorrectionBox::LightnessMode) << "refresh is no mode choice";
    EXPECT_EQ(Named<QButtonGroup>(box, "TypeGroup")->checkedId(), 0);

    // The image is made white and then the mode is changed, so red bin 255 must hold all 768
    // pixels.
    Image()->Clean(0xFFFFFF);
    ClickIndicator(Named<QButtonGroup>(box, "TypeGroup")->button(1));
    EXPECT_EQ(box.GetRedHistogram()->Get(255), all) << "counted on a mode change";
    Image()->Clean(0x808080);
    // The colour curves are still identities here, so Apply keeps 0x808080 and green bin 128
    // receives every pixel.
    QTest::mouseClick(Named<QPushButton>(box, "ApplyButton"), Qt::LeftButton);
    EXPECT_EQ(box.GetGreenHistogram()->Get(128), all) << "counted after apply";
}

TEST_F(CorrectionBoxTest, WindowDocumentCarriesTheCurvesIntoASecondWindow)
{
    ShowPanel();
    CorrectionBox& box = *m_p_Box;
    TypeGamma(Named<QUCorrectionCurve>(box, "LightnessCurve"), "3");
    ClickIndicator(Named<QButtonGroup>(box, "TypeGroup")->button(1));
    TypeGamma(Named<QUCorrectionCurve>(box, "RedCurve"), "2");
    TypeGamma(Named<QUCorrectionCurve>(box, "GreenCurve"), "0.5");

    ObjectDocument section;
    // The panel is written as a section of its own so its entries can be listed in order: the mode
    // first, then the four editors.
    ASSERT_TRUE(section.Write([&](TesselFileWriter& w) { EXPECT_EQ(box.WriteFile(&w, "CorrectionBox"), 0); }));
    QString type;
    ASSERT_TRUE(section.OpenAtFirstStructure(&type));
    EXPECT_EQ(type, "CorrectionBox");
    const QStringList expected = {"CurrentMode=1", "LightnessCorrection{QUCorrectionCurve}",
                                  "RedCorrection{QUCorrectionCurve}", "GreenCorrection{QUCorrectionCurve}",
                                  "BlueCorrection{QUCorrectionCurve}"};
    EXPECT_EQ(section.Entries(), expected);

    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Window->WriteFile(&w, "MainFrame"), 0); }));
    PanelTestWindow second;
    // The panel is fetched before LoadFile, so the state must arrive in this same object.
    auto* read = qobject_cast<CorrectionBox*>(second.Window()->GetPanel(PanelFactory::CorrectionPanel));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_NE(reader, nullptr);
    second.Window()->LoadFile(reader);
    EXPECT_EQ(read->GetMode(), CorrectionBox::ColorMode);
    EXPECT_EQ(Named<QButtonGroup>(read, "TypeGroup")->checkedId(), 1);
    EXPECT_TRUE(Named<QGroupBox>(read, "LightnessGroup")->isHidden());
    EXPECT_FALSE(Named<QGroupBox>(read, "ColorGroup")->isHidden());
    EXPECT_EQ(TableOf(read->GetLightnessTable()), GammaTable(3.0));
    EXPECT_EQ(TableOf(read->GetRedTable()), GammaTable(2.0));
    EXPECT_EQ(TableOf(read->GetGreenTable()), GammaTable(0.5));
    // An untouched line editor announces the table of its line as read.
    EXPECT_EQ(TableOf(read->GetBlueTable()), TableOf(Named<QUCorrectionCurve>(read, "BlueCurve")->GetTable()));
}

TEST_F(CorrectionBoxTest, AnyModeButZeroReadsAsTheColourCurves)
{
    CorrectionBox& box = *m_p_Box;
    // The cases share one panel and run in order. "abc" reads as 0, and a missing value leaves the
    // mode from the case before, 99999999999, hence the expected 1. Moving that case would change
    // its expectation.
    const struct { const char* value; int mode; } cases[] = {
        {"1", 1}, {"7", 1}, {"0", 0}, {"-1", 1}, {"abc", 0}, {"99999999999", 1}, {nullptr, 1},
    };
    for (const auto& c : cases) {
        ObjectDocument document;
        ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
            w.StartStructure("CorrectionBox", "CorrectionBox");
            if (c.value)
                w.AddValue("CurrentMode", c.value);
            // A substructure whose type is not an editor is skipped, even when it uses a known
            // name.
            w.StartStructure("RedCorrection", "Unknown"); // not an editor: skipped
            w.AddValue("CurrentMode", 0);
            w.FinishStructure();
            w.FinishStructure();
            w.AddValue("After", 1);
        }));
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(box.LoadFile(reader), 0);
        const std::string what = c.value ? c.value : "missing, after 99999999999";
        // "After=1" must be the first remaining line, so LoadFile has to stop exactly at the end
        // of its own structure.
        EXPECT_EQ(document.RemainingLines().value(0), "After=1") << what;
        EXPECT_EQ(box.GetMode(), c.mode) << what;
        EXPECT_EQ(Named<QButtonGroup>(box, "TypeGroup")->checkedId(), c.mode) << what;
        EXPECT_EQ(Named<QGroupBox>(box, "ColorGroup")->isHidden(), c.mode == 0) << what;
    }
}
