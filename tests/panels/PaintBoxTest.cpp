/*
 * Checks the paint panel through a fixture that shows a window over a white 60 x 40 image. The
 * tests cover the brush shapes, which control groups each tool shows, the pixels that strokes of
 * pointer events change, fills, the copy brush's origin and offset, the free figure edited in a
 * linked window or saved as a picture, and settings written to and read from documents. Expected
 * and actual pixels are built as point sets by Stamps, Changed or SetPixels and compared through
 * Show. A tool must be activated before a stroke paints, and the copy brush needs an origin click
 * before its first stroke. Most tests also check the fixture's change count, which rises by one
 * for each finished stroke or fill click.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "BrushShape.h"
#include "BufferPainter.h"
#include "DrawingArea.h"
#include "FileDialogService.h"
#include "FileLoader.h"
#include "GlobalStorage.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectPoint.h"
#include "IconLibrary.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MaskSettings.h"
#include "MessageServer.h"
#include "MotiveBox.h"
#include "ObjectDocument.h"
#include "NamedControl.h"
#include "PaintBox.h"
#include "PixelBuffer.h"
#include "PointerEvents.h"
#include "QUColorDragWidget.h"
#include "QUColorOrPattern.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QUSelectIconButton.h"
#include "Selection.h"
#include "StatusBar.h"
#include "TesselFileWriter.h"
#include "ToolPanelFactory.h"
#include "Undo.h"
#include "ViewPanelFixture.h"
#include "WindowAnswer.h"

// The brush shapes as points, shared with the tests of the shapes themselves.
#include "../paint/support/ShapePoints.h"
#include "ScopedSetting.h"

namespace {

using namespace ShapePoints;

// The 5 x 5 circle: the block without its corners.
const std::vector<std::string> Circle5 = {".###.", "#####", "#####", "#####", ".###."};

// Pixels covered by the shape put with its top-left corner at each point.
Points Stamps(const std::vector<std::string>& shape, const std::vector<std::pair<int, int>>& corners)
{
    // A set, so pixels where stamps overlap are counted once, as they are painted once.
    Points covered;
    // Each corner is a stamp's top-left pixel, not its centre. For example, Circle5 at (18, 18)
    // covers (19, 18) to (21, 18) with its first row.
    for (auto [cx, cy] : corners)
        for (auto [x, y] : FromRows(shape))
            covered.insert({cx + x, cy + y});
    return covered;
}

// Where the image differs from the colour it was cleaned to.
Points Changed(PixelBuffer* image, Pixel background)
{
    // Exact comparison: a pixel mixed only slightly away from the background still counts as
    // changed.
    Points p;
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            if (image->Get(x, y) != background)
                p.insert({x, y});
    return p;
}

// The paint panel over a white 60 x 40 image.
class PaintBoxTest : public ViewPanelFixture
{
protected:
    // The colour chooser's starting colour, which the new-panel test checks and the stroke tests
    // expect in painted pixels.
    static constexpr Pixel Ink = 0x335577;

    // Every test starts on the fixture's 60 x 40 image unless it calls NewImage.
    PaintBoxTest() : ViewPanelFixture(60, 40) {}

    void SetUp() override
    {
        // The base set-up must run first, because it creates the window whose panel is looked up
        // next.
        ViewPanelFixture::SetUp();
        // The window's own paint panel. The tests drive it through its slots and through its named
        // child controls.
        m_p_Panel = qobject_cast<PaintBox*>(m_p_Window->GetPanel(PanelFactory::PaintPanel));
    }
    QPoint Marker()
    {
        // GetPosition fills floats. The int casts truncate toward zero, so a marker at 40.7 reads
        // as 40.
        float x = 0, y = 0;
        m_p_Panel->GetOriginMarker()->GetPosition(x, y);
        return QPoint((int)x, (int)y);
    }

    PaintBox* m_p_Panel = nullptr;
};

} // namespace

// ---- brush shapes

TEST_F(PaintBoxTest, InitialFreeFigureIsTheDarkDrawingOfItsIcon)
{
    // The test takes ownership of the icon and deletes it at the end of the test.
    std::unique_ptr<PixelBuffer> icon(g_Application->m_p_IconLibrary->GetIcon("BrushStyleFree"));
    ASSERT_TRUE(icon);
    // At width 20, one icon pixel maps to one brush pixel at thickness 20, so the full set can be
    // compared directly.
    ASSERT_EQ(icon->GetWidth(), 20);
    auto dark = [&](int x, int y) {
        const Pixel p = icon->Get(x, y);
        // A pixel is dark when its three channels add up to at most 384, which is an average of at
        // most 128.
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) <= 384;
    };
    // full holds the icon's dark pixels, expected at thickness 20. half holds them sampled on even
    // coordinates and halved, expected at thickness 10.
    Points full, half;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (dark(x, y)) {
                full.insert({x, y});
                // Only even pixels are kept. A dark (4, 6) becomes (2, 3), while a dark (5, 6)
                // adds nothing.
                if (x % 2 == 0 && y % 2 == 0)
                    half.insert({x / 2, y / 2});
            }
    // A blank icon would make both comparisons pass with empty sets, so an empty set fails the
    // test here.
    ASSERT_FALSE(full.empty());

    m_p_Panel->BrushShapeFreeSelected();
    m_p_Panel->ThicknessChanged(20);
    EXPECT_EQ(Show(SetPixels(m_p_Panel->GetPainter()->GetBrushShape())), Show(full));
    m_p_Panel->ThicknessChanged(10);
    EXPECT_EQ(Show(SetPixels(m_p_Panel->GetPainter()->GetBrushShape())), Show(half));
}

TEST_F(PaintBoxTest, DroppedFigureChangesTheShapeOnlyInTheFreeStyle)
{
    // The drop takes the figure from the selection mask, so the mask is set on all nine pixels.
    PixelBuffer square(3, 3, 32, true, false, false);
    square.GetSelectionMask()->Clean(1);
    m_p_Panel->ThicknessChanged(3);
    m_p_Panel->BrushShapeNWSESelected();
    m_p_Panel->BrushShapeFreeImageDropped(&square);
    // The dropped figure is only stored while another shape is selected: the NWSE shape at
    // thickness 3 keeps its 5 pixels.
    EXPECT_EQ(SetPixels(m_p_Panel->GetPainter()->GetBrushShape()).size(), 5u);
    EXPECT_NE(m_p_Panel->GetFreeFigure(), &square); // a copy: the sender keeps its buffer
    // Choosing the free style brings in the stored 3 x 3 figure, all 9 pixels set.
    m_p_Panel->BrushShapeFreeSelected();
    EXPECT_EQ(SetPixels(m_p_Panel->GetPainter()->GetBrushShape()).size(), 9u);
    EXPECT_TRUE(Named<QUSelectIconButton>(m_p_Panel, PaintBox::ShapeButtonName(PaintBox::Free))->GetSelected());
    EXPECT_FALSE(Named<QUIconButton>(m_p_Panel, PaintBox::ShapeButtonName(PaintBox::NWSE))->GetSelected());

    // A figure without pixels and a null drop keep the figure.
    PixelBuffer* kept = m_p_Panel->GetFreeFigure();
    // A 0 x 0 buffer has no pixels, so the panel keeps the figure it had.
    PixelBuffer empty(0, 0, 32, true, false, false);
    m_p_Panel->BrushShapeFreeImageDropped(&empty);
    m_p_Panel->BrushShapeFreeImageDropped(nullptr);
    EXPECT_EQ(m_p_Panel->GetFreeFigure(), kept);
    EXPECT_EQ(SetPixels(m_p_Panel->GetPainter()->GetBrushShape()).size(), 9u);
}

// ---- tools and their groups

TEST_F(PaintBoxTest, NewPanelHasNoToolAndShowsTheBrushGroups)
{
    EXPECT_EQ(m_p_Panel->windowTitle(), "Paint");
    EXPECT_EQ(m_p_Panel->GetToolMode(), PaintBox::NoTool);
    // Tool modes are numbered from 1 up to NumberOfTools, and none is selected on a new panel.
    for (int mode = 1; mode <= PaintBox::NumberOfTools; ++mode)
        EXPECT_FALSE(Named<QUIconButton>(m_p_Panel, PaintBox::ToolButtonName(mode))->GetSelected()) << mode;
    EXPECT_FALSE(Named<QCheckBox>(m_p_Panel, "UseMaskBox")->isEnabled());
    EXPECT_FALSE(Named<QULabelSlider>(m_p_Panel, "TransparencySlider")->isEnabled());
    // Only the groups with an index up to GroupClearMode are visible at first; every later group
    // stays hidden.
    for (int g = 0; g < PaintBox::NumberOfGroups; ++g)
        EXPECT_EQ(Named<QGroupBox>(m_p_Panel, PaintBox::GroupName(g))->isVisibleTo(m_p_Panel),
                  g <= PaintBox::GroupClearMode)
            << g;
    EXPECT_EQ(Named<QUColorOrPattern>(m_p_Panel, "ColorChooser")->GetColor(), Ink);
    EXPECT_EQ(m_p_Panel->GetPainter()->GetBrushShape()->GetWidth(), 5);
    EXPECT_FALSE(m_p_Panel->GetOriginLayer()->IsVisible());
    // Nothing is armed: a stroke paints nothing.
    Stroke({QPoint(10, 10), QPoint(20, 10)});
    EXPECT_TRUE(Changed(Image(), White).empty());
    EXPECT_EQ(m_i_Changes, 0);
}

TEST_F(PaintBoxTest, EachToolButtonShowsItsGroupsAndSelectsOnlyItself)
{
    using G = PaintBox::Group;
    // One row per tool, indexed by mode - 1. The visible groups are collected in index order and
    // compared as a vector, so each row must list its groups in ascending enum order.
    const std::vector<std::vector<int>> groups = {
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupColor, G::GroupTransparency, G::GroupClearMode},
        {G::GroupColor, G::GroupTransparency, G::GroupFill},
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupClearMode, G::GroupValue},
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupClearMode, G::GroupValue},
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupClearMode, G::GroupFilter},
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupColor, G::GroupTransparency, G::GroupClearMode,
         G::GroupSpeckle},
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupColor},
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupSmear},
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupTransparency, G::GroupClearMode, G::GroupCopy},
        {G::GroupBrushStyle, G::GroupBrushShape, G::GroupClearMode, G::GroupRecolor},
    };
    // The operation each tool arms the view's selection with; the copy brush
    // first asks for its origin.
    const std::vector<QString> operations = {"Brush",      "Fill",    "Lightness", "Saturation",
                                             "Filter",     "Speckle", "Airbrush",  "Smear",
                                             "Select Original Point", "Change Color"};
    // The panel is shown so that isVisible can tell groups apart; inside a hidden panel, every
    // group would report false.
    m_p_Panel->show();
    for (int mode = 1; mode <= PaintBox::NumberOfTools; ++mode) {
        // A real mouse click, so the button's click path selects the tool, not a direct slot call.
        QTest::mouseClick(Named<QUIconButton>(m_p_Panel, PaintBox::ToolButtonName(mode)), Qt::LeftButton);
        EXPECT_EQ(m_p_Panel->GetToolMode(), mode);
        std::vector<int> shown;
        for (int g = 0; g < PaintBox::NumberOfGroups; ++g) {
            // The operation group is left out of the list and checked on its own, because every
            // tool shows it.
            if (g != G::GroupOperation && Named<QGroupBox>(m_p_Panel, PaintBox::GroupName(g))->isVisible())
                shown.push_back(g);
        }
        EXPECT_EQ(shown, groups[mode - 1]) << "mode " << mode;
        EXPECT_TRUE(Named<QGroupBox>(m_p_Panel, PaintBox::GroupName(G::GroupOperation))->isVisible());
        for (int other = 1; other <= PaintBox::NumberOfTools; ++other)
            EXPECT_EQ(Named<QUIconButton>(m_p_Panel, PaintBox::ToolButtonName(other))->GetSelected(), other == mode)
                << mode << "/" << other;
        QGroupBox* styleGroup = Named<QGroupBox>(m_p_Panel, PaintBox::GroupName(G::GroupBrushStyle));
        // Visibility is taken relative to the style group, because that group itself is hidden for
        // some tools (Fill). The check then sees only the box's own flag: hidden for Smear alone.
        EXPECT_EQ(Named<QCheckBox>(m_p_Panel, "ContinuousBox")->isVisibleTo(styleGroup),
                  mode != PaintBox::Smear)
            << mode;
        // The mask box can be used only with the speckle tool.
        EXPECT_EQ(Named<QCheckBox>(m_p_Panel, "UseMaskBox")->isEnabled(), mode == PaintBox::Speckle) << mode;
        // The status bar shows the operation the tool arms the selection with. The copy brush
        // first arms origin picking.
        EXPECT_EQ(m_p_Storage->m_p_StatusBar->GetOperationText(), operations[mode - 1]) << mode;
    }
    m_p_Panel->hide();
}

TEST_F(PaintBoxTest, ToolsPrepareTheUsedPixelMaskTheyWorkWith)
{
    PaintBox* p = m_p_Panel;
    // Each pair is an activation and the depth the image's used-pixel mask must then have.
    const std::vector<std::pair<std::function<void()>, int>> cases = {
        {[p] { p->ActivateFilter(); }, 32},   {[p] { p->ActivateBrush(); }, 1},
        {[p] { p->ActivateSpeckle(); }, 32},  {[p] { p->ActivateSmear(); }, 32},
        {[p] { p->ActivateCopy(); }, 32},     {[p] { p->ActivateLightness(); }, 1},
        {[p] { p->ActivateAirBrush(); }, 32}, {[p] { p->ActivateRecolor(); }, 1},
        {[p] { p->ActivateFill(); }, 1},
    };
    // All cases run on one image and in this order, so each activation must replace a mask of the
    // other depth. Filter leaves 32 bits, and Brush must then give 1.
    for (const auto& [activate, depth] : cases) {
        activate();
        ASSERT_TRUE(Image()->GetUsedPixelMask());
        EXPECT_EQ(Image()->GetUsedPixelMask()->GetDepth(), depth);
    }
}

// ---- strokes

TEST_F(PaintBoxTest, BrushStrokeStampsAlongThePathAndRecordsOneState)
{
    m_p_Panel->ActivateBrush();
    const int before = UndoIndex();
    // The press is given in window coordinates. The next assertion shows they equal image
    // coordinates in this fixture's view.
    Press(QPoint(20, 20));
    int x = -1, y = -1;
    m_p_Storage->m_p_Selection->GetSelectionPoint(x, y);
    ASSERT_EQ(QPoint(x, y), QPoint(20, 20)) << "window and image coordinates differ";
    Drag(QPoint(30, 20));
    Drag(QPoint(30, 24));
    // Drags paint but report nothing; the change is reported only when the stroke ends.
    EXPECT_EQ(m_i_Changes, 0);
    Release(QPoint(30, 24));

    // Centred by 2: the press stamps at (18, 18); the first drag from there
    // up to (27, 18), the second from (28, 18) to (28, 21); the release
    // stamps the last point.
    std::vector<std::pair<int, int>> corners = {{18, 18}};
    // The 5-wide circle is centred by subtracting 2. The drag from (20, 20) to (30, 20) stamps
    // corners 18 to 27 on row 18.
    for (int cx = 18; cx < 28; ++cx)
        corners.push_back({cx, 18});
    // The next drag starts one step on, at corner (28, 18), and goes down to (28, 21). The release
    // at (30, 24) adds corner (28, 22).
    for (int cy = 18; cy < 22; ++cy)
        corners.push_back({28, cy});
    corners.push_back({28, 22});
    EXPECT_EQ(Show(Changed(Image(), White)), Show(Stamps(Circle5, corners)));
    EXPECT_EQ(Image()->Get(20, 20), Ink);
    // One stroke gives one change and one undo state, however many events it had.
    EXPECT_EQ(m_i_Changes, 1);
    EXPECT_EQ(UndoIndex(), before + 1);

    // A move without a button paints and sends nothing.
    Hover(QPoint(50, 30));
    Hover(QPoint(52, 30));
    EXPECT_EQ(Image()->Get(50, 30), White);
    EXPECT_EQ(m_i_Changes, 1);
}

TEST_F(PaintBoxTest, WithoutContinuousOnlyTheEventPositionsAreStamped)
{
    m_p_Panel->ActivateBrush();
    // Unchecking the box must reach the panel's state; the assertion below confirms it before the
    // stroke.
    Named<QCheckBox>(m_p_Panel, "ContinuousBox")->setChecked(false);
    ASSERT_FALSE(m_p_Panel->GetState().m_b_Continuous);
    m_p_Panel->ThicknessChanged(3);
    m_p_Panel->BrushShapeSquareSelected();
    Stroke({QPoint(10, 10), QPoint(20, 10), QPoint(30, 15)});
    const std::vector<std::string> square = {"###", "###", "###"};
    // Without continuous painting, each event position is stamped alone. The 3 x 3 square is
    // centred by 1, so (10, 10) gives corner (9, 9). The release at the last point adds no new
    // pixels.
    EXPECT_EQ(Show(Changed(Image(), White)), Show(Stamps(square, {{9, 9}, {19, 9}, {29, 14}})));
    EXPECT_EQ(m_i_Changes, 1);
}

TEST_F(PaintBoxTest, EmptyBrushChangesNothingButStillEndsTheStroke)
{
    m_p_Panel->ActivateBrush();
    // The slider goes down to 0, and the state follows, as the assertion checks.
    Named<QULabelSlider>(m_p_Panel, "ThicknessSlider")->GetSlider()->setValue(0);
    ASSERT_EQ(m_p_Panel->GetState().m_i_BrushThickness, 0);
    Stroke({QPoint(10, 10), QPoint(30, 20)});
    EXPECT_TRUE(Changed(Image(), White).empty());
    // An empty brush paints nothing, yet the stroke still ends with one change.
    EXPECT_EQ(m_i_Changes, 1);
}

TEST_F(PaintBoxTest, MaskModesPaintTheMaskAndLeaveTheImage)
{
    m_p_Panel->ActivateBrush();
    m_p_Panel->ThicknessChanged(3);
    m_p_Panel->BrushShapeSquareSelected();
    const std::vector<std::string> square = {"###", "###", "###"};
    // A paint mode together with the PixelBuffer getter of the mask that mode paints into.
    struct Case
    {
        int paintMode;
        PixelBuffer* (PixelBuffer::*mask)() const;
    };
    for (Case c : {Case{MaskSettings::PaintSafetyMask, &PixelBuffer::GetSafetyMask},
                   Case{MaskSettings::PaintSelectionMask, &PixelBuffer::GetSelectionMask}}) {
        Masks()->SetPaintMode(c.paintMode);
        Masks()->SetDraw(MaskSettings::DrawExtend);
        // Extend sets the 3 x 3 stamp at corner (9, 9) in the mask.
        Click(QPoint(10, 10));
        PixelBuffer* mask = (Image()->*c.mask)();
        EXPECT_EQ(Show(SetPixels(mask)), Show(Stamps(square, {{9, 9}}))) << c.paintMode;
        Masks()->SetDraw(MaskSettings::DrawReduce);
        // Reduce at (11, 10) clears columns 10 to 12 of rows 9 to 11. Only column 9 of the first
        // stamp is left, as the rows below show.
        Click(QPoint(11, 10));
        EXPECT_EQ(Show(SetPixels(mask)), Show(FromRows({"", "", "", "", "", "", "", "", "", ".........#",
                                                          ".........#", ".........#"})))
            << c.paintMode;
        EXPECT_TRUE(Changed(Image(), White).empty()) << c.paintMode;
        // The mask is cleared so the next mode starts from an empty one.
        mask->Clean(0);
    }
    // Two clicks in each of the two modes give 4 changes.
    EXPECT_EQ(m_i_Changes, 4);

    // An image without the mask: nothing painted anywhere, the stroke still ends.
    NewImage(30, 20, false, false);
    Masks()->SetPaintMode(MaskSettings::PaintSafetyMask);
    Masks()->SetDraw(MaskSettings::DrawExtend);
    Stroke({QPoint(5, 5), QPoint(15, 5)});
    Masks()->SetPaintMode(MaskSettings::PaintSelectionMask);
    Stroke({QPoint(5, 5), QPoint(15, 5)});
    m_p_Panel->ActivateFill();
    Click(QPoint(5, 5));
    EXPECT_TRUE(Changed(Image(), White).empty());
    EXPECT_EQ(Image()->GetSafetyMask(), nullptr);
    EXPECT_EQ(Image()->GetSelectionMask(), nullptr);
    // Two strokes and one fill click each count, although none of them painted.
    EXPECT_EQ(m_i_Changes, 3);
    // The image paint mode is put back, so the rest of the run does not paint into masks.
    Masks()->SetPaintMode(MaskSettings::PaintImage);
}

TEST_F(PaintBoxTest, SmearMovesColourOnlyInTheImage)
{
    // The left half, x below 30, is black. The stroke from 28 to 36 drags across that edge.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x)
            Image()->Set(x, y, 0x000000);
    PixelBuffer before(Image());
    m_p_Panel->ActivateSmear();
    // The smear tool paints nothing into the selection mask, yet its stroke is still one change.
    Masks()->SetPaintMode(MaskSettings::PaintSelectionMask);
    Stroke({QPoint(28, 20), QPoint(36, 20)});
    EXPECT_TRUE(Image()->CompareBuffer(&before, true));
    EXPECT_EQ(m_i_Changes, 1);

    Masks()->SetPaintMode(MaskSettings::PaintImage);
    Stroke({QPoint(28, 20), QPoint(36, 20)});
    EXPECT_FALSE(Image()->CompareBuffer(&before, false));
    // Past the edge, at x 31, a white pixel now carries dark colour.
    EXPECT_NE(Image()->Get(31, 20), White); // dark colour dragged to the right
    EXPECT_EQ(m_i_Changes, 2);
}

TEST_F(PaintBoxTest, LightnessChangesEachPixelOnceUntilTheMaskIsCleared)
{
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            Image()->Set(x, y, 0x808080);
    m_p_Panel->ActivateLightness();
    // The factor must be nonzero, or the stroke could not be told apart from no stroke.
    Named<QULabelSlider>(m_p_Panel, "LightnessSlider")->GetSlider()->setValue(20);
    ASSERT_EQ(m_p_Panel->GetState().m_i_LightnessFactor, 20);
    // A zig-zag over the same pixels changes them once.
    Stroke({QPoint(10, 10), QPoint(20, 10), QPoint(10, 10), QPoint(20, 10)});
    const Pixel once = Image()->Get(15, 10);
    EXPECT_NE(once, 0x808080u);
    EXPECT_EQ(Image()->Get(12, 10), once);
    // Automatic clearing: the next stroke changes them again.
    Stroke({QPoint(10, 10), QPoint(20, 10)});
    const Pixel twice = Image()->Get(15, 10);
    EXPECT_NE(twice, once);

    // Manual: a second stroke changes nothing until "Clear".
    Named<QComboBox>(m_p_Panel, "TransparencyMode")->setCurrentIndex(0);
    m_p_Panel->TransparencyAutomaticChanged(0);
    Stroke({QPoint(10, 30), QPoint(20, 30)});
    const Pixel first = Image()->Get(15, 30);
    Stroke({QPoint(10, 30), QPoint(20, 30)});
    EXPECT_EQ(Image()->Get(15, 30), first);
    // The Clear button empties the mask by hand, so the next stroke changes row 30 again.
    Named<QPushButton>(m_p_Panel, "ClearButton")->click();
    Stroke({QPoint(10, 30), QPoint(20, 30)});
    EXPECT_NE(Image()->Get(15, 30), first);
    // Five strokes were made, so the count is 5.
    EXPECT_EQ(m_i_Changes, 5);
}

TEST_F(PaintBoxTest, BrushAfterRecolourPaintsTheBrushColour)
{
    // The recolour tool's settings must not stay in the painter: the brush after it paints the ink
    // colour.
    m_p_Panel->ActivateRecolor();
    Stroke({QPoint(10, 10), QPoint(20, 10)});
    m_p_Panel->ActivateBrush();
    Stroke({QPoint(10, 10), QPoint(20, 10)});
    EXPECT_EQ(Image()->Get(15, 10), Ink);
    EXPECT_EQ(m_i_Changes, 2);
}

// The filter reads the picture as it is at the press: filtering a plain
// area changes nothing, also after the image was changed in place (an undo)
// or its used-pixel mask replaced since the tool was chosen.
TEST_F(PaintBoxTest, FilterReadsThePictureOfThePress)
{
    // Each case names what is done to the image after the tool is chosen and before the stroke.
    const std::vector<std::pair<const char*, std::function<void(PixelBuffer*)>>> cases = {
        {"picture changed after the tool was chosen", [](PixelBuffer*) {}},
        {"one-bit mask, as a new buffer brings", [](PixelBuffer* image) { image->CreateUsedPixelMask(1, false); }},
        // A document can bring a copy without touched flags of its own: the
        // flags must not be marked into the copy the filter reads.
        {"copy without flags of its own",
         [](PixelBuffer* image) {
             image->CreateUsedPixelMask(1, false);
             image->CreateUsedPixelMask(32, false);
         }},
    };
    int changes = 0;
    for (const auto& [what, before] : cases) {
        // The tool is chosen again in each round, before the clean. The picture the filter reads
        // therefore changes after the choice.
        m_p_Panel->ActivateFilter();
        Image()->Clean(0x404040);
        before(Image());
        Stroke({QPoint(10, 10), QPoint(30, 10)});
        // Filtering a uniform area must leave every pixel at 0x404040.
        EXPECT_TRUE(Changed(Image(), 0x404040).empty()) << what << ": " << Show(Changed(Image(), 0x404040));
        EXPECT_EQ(m_i_Changes, ++changes) << what;
    }
}

TEST_F(PaintBoxTest, TransparentStrokeMixesEachPixelOnce)
{
    m_p_Panel->ActivateBrush();
    Named<QCheckBox>(m_p_Panel, "TransparencyBox")->setChecked(true);
    EXPECT_TRUE(Named<QULabelSlider>(m_p_Panel, "TransparencySlider")->isEnabled());
    Click(QPoint(10, 10)); // press and release at one point: two stamps, one mix
    const Pixel mixed = Image()->Get(10, 10);
    // A transparent stamp leaves neither the ink nor the white.
    EXPECT_NE(mixed, Ink);
    EXPECT_NE(mixed, White);
    Click(QPoint(10, 10));
    EXPECT_NE(Image()->Get(10, 10), mixed); // automatic clearing between strokes
}

// ---- fill

TEST_F(PaintBoxTest, FillTakesTheFourConnectedAreaOfTheSeedColour)
{
    // Two black squares touching only at a corner.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // The squares are (10..14, 10..14) and (15..19, 15..19). They share only the diagonal
            // step from (14, 14) to (15, 15).
            Image()->Set(10 + x, 10 + y, 0);
            Image()->Set(15 + x, 15 + y, 0);
        }
    m_p_Panel->ActivateFill();
    // The seed lies in the first square. A four-connected fill must not cross the corner into the
    // second one.
    Click(QPoint(12, 12));
    Points expected;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            expected.insert({10 + x, 10 + y});
    Points ink;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (Image()->Get(x, y) == Ink)
                ink.insert({x, y});
    EXPECT_EQ(Show(ink), Show(expected));
    // The second square stays black.
    EXPECT_EQ(Image()->Get(16, 16), 0u);
    EXPECT_EQ(m_i_Changes, 1);
    // A click that changes nothing is still a step.
    Named<QUColorOrPattern>(m_p_Panel, "ColorChooser")->SetColor(0);
    m_p_Panel->BrushColorChanged(0);
    Click(QPoint(50, 5));
    // The fill click counts as a change, raising the total to 2.
    EXPECT_EQ(m_i_Changes, 2);
}

TEST_F(PaintBoxTest, FillIntoTheSelectionMaskSelectsTheSimilarArea)
{
    // The strip x below 20 holds 0x101010 plus (x + y) % 3, so neighbouring colours differ by at
    // most 2. White, to the right, is far away.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            Image()->Set(x, y, 0x101010 + (Pixel)((x + y) % 3));
    m_p_Panel->ActivateFill();
    // A distance of 10 takes in every shade of the strip and leaves out the white.
    Named<QULabelSlider>(m_p_Panel, "FillDistanceSlider")->GetSlider()->setValue(10);
    Masks()->SetPaintMode(MaskSettings::PaintSelectionMask);
    Masks()->SetDraw(MaskSettings::DrawExtend);
    Click(QPoint(5, 5));
    Points expected;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            expected.insert({x, y});
    // The whole strip is selected and nothing beyond x 19.
    EXPECT_EQ(Show(SetPixels(Image()->GetSelectionMask())), Show(expected));
    // In selection-mask mode, the image keeps its colours.
    EXPECT_EQ(Image()->Get(30, 5), White);
    EXPECT_EQ(Image()->Get(5, 5), 0x101011u); // (5 + 5) % 3 = 1
    Masks()->SetPaintMode(MaskSettings::PaintImage);
}

// ---- copy brush

TEST_F(PaintBoxTest, CopyBrushPaintsFromTheOriginAtAFixedOffset)
{
    // Each pixel holds x * 256 + y, so every pixel differs and a copied pixel shows where it came
    // from.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            Image()->Set(x, y, (Pixel)(x * 256 + y));
    PixelBuffer before(Image());
    m_p_Panel->ThicknessChanged(3);
    m_p_Panel->BrushShapeSquareSelected();
    m_p_Panel->ActivateCopy();
    // Activation starts with origin picking.
    EXPECT_TRUE(m_p_Panel->IsPickingOrigin());
    const int states = UndoIndex();
    // The origin click paints nothing, adds no undo state and sends no change.
    Click(QPoint(40, 30));
    EXPECT_FALSE(m_p_Panel->IsPickingOrigin());
    EXPECT_TRUE(m_p_Panel->IsOffsetPending());
    EXPECT_TRUE(Image()->CompareBuffer(&before, false));
    EXPECT_EQ(UndoIndex(), states);
    EXPECT_EQ(m_i_Changes, 0);
    // The regular selection took over from the one-gesture one, which ended
    // with the marker hidden until the pointer moves.
    EXPECT_EQ(m_p_Storage->m_p_StatusBar->GetOperationText(), "Copy");
    EXPECT_FALSE(m_p_Panel->GetOriginLayer()->IsVisible());

    // Hovering keeps the marker on the origin while the offset is pending.
    Hover(QPoint(5, 5));
    EXPECT_TRUE(m_p_Panel->GetOriginLayer()->IsVisible());
    // While the offset is pending, the marker stays on the origin wherever the pointer is.
    EXPECT_EQ(Marker(), QPoint(40, 30));

    Stroke({QPoint(10, 10), QPoint(12, 10)});
    int dx = 0, dy = 0;
    m_p_Panel->GetCopyOffset(dx, dy);
    // The offset is the origin minus the first press: (40, 30) - (10, 10) = (30, 20).
    EXPECT_EQ(QPoint(dx, dy), QPoint(30, 20));
    // The 3 x 3 square is centred by 1, so the drag from 10 to 12 on row 10 covers x 9 to 13 and y
    // 9 to 11. Each of these pixels reads from 30 right and 20 down.
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 13; ++x)
            EXPECT_EQ(Image()->Get(x, y), before.Get(x + 30, y + 20)) << x << "," << y;
    EXPECT_EQ(Image()->Get(14, 10), before.Get(14, 10));
    EXPECT_EQ(m_i_Changes, 1);

    // After the first press the marker follows the pointer at the offset.
    Hover(QPoint(3, 4));
    // After the first press, the marker follows the pointer at the offset: (3, 4) + (30, 20) =
    // (33, 24).
    EXPECT_EQ(Marker(), QPoint(33, 24));

    // A later stroke keeps the offset; a source outside leaves pixels alone.
    Click(QPoint(29, 30));
    for (int y = 29; y <= 31; ++y)
        for (int x = 28; x <= 30; ++x) {
            const bool inside = x + 30 < 60 && y + 20 < 40;
            EXPECT_EQ(Image()->Get(x, y), inside ? before.Get(x + 30, y + 20) : before.Get(x, y)) << x << "," << y;
        }

    // A new origin: the next press fixes a new offset.
    Named<QPushButton>(m_p_Panel, "NewOriginButton")->click();
    EXPECT_TRUE(m_p_Panel->IsPickingOrigin());
    // The click at (50, 5) is the new origin. The press at (45, 5) then fixes the offset (5, 0).
    Click(QPoint(50, 5));
    Click(QPoint(45, 5));
    m_p_Panel->GetCopyOffset(dx, dy);
    EXPECT_EQ(QPoint(dx, dy), QPoint(5, 0));
    // The strokes at (10, 10), (29, 30) and (45, 5) count; the origin clicks do not.
    EXPECT_EQ(m_i_Changes, 3);

    // Another tool hides the marker.
    m_p_Panel->ActivateBrush();
    // Leaving the copy tool hides the marker layer.
    EXPECT_FALSE(m_p_Panel->GetOriginLayer()->IsVisible());
}

// ---- the free figure edited in a window of its own

TEST_F(PaintBoxTest, EditedFigureComesBackThroughTheLink)
{
    // The newest window is the last one in the frame's list.
    auto newest = [this]() { return m_p_Frame->GetMainFrame(m_p_Frame->GetNumberOfMainFrames() - 1); };
    const int windows = m_p_Frame->GetNumberOfMainFrames();
    // Menu entry 0 opens the free figure in a window of its own, linked as a child of this panel.
    m_p_Panel->BrushShapeFreeMenuSelected(0);
    ASSERT_EQ(m_p_Frame->GetNumberOfMainFrames(), windows + 1);
    MainFrame* first = newest();
    // Kept in the fixture's list of extra windows, like the other windows this test opens.
    m_l_Extra.push_back(first);
    EXPECT_TRUE(m_p_Panel->GetPictureLink()->HasChild());
    PixelBuffer* shown = first->GetImageFrame()->GetActualPixelBuffer();
    // The child shows its own buffer, not the figure itself, with the same contents.
    EXPECT_NE(shown, m_p_Panel->GetFreeFigure());
    EXPECT_TRUE(shown->CompareBuffer(m_p_Panel->GetFreeFigure(), true));

    // The child's selection becomes the figure on "Update Parent".
    ASSERT_TRUE(shown->GetSelectionMask());
    // Selecting every pixel and pressing Update Parent sends a full rectangle back as the figure.
    shown->GetSelectionMask()->Clean(1);
    first->UpdateParentPressed();
    m_p_Panel->BrushShapeFreeSelected();
    m_p_Panel->ThicknessChanged(4);
    // A full figure at thickness 4 is a 4 x 4 block, 16 pixels.
    EXPECT_EQ(SetPixels(m_p_Panel->GetPainter()->GetBrushShape()).size(), 16u);

    // A second "Edit" takes the link over; the first window is let go.
    m_p_Panel->BrushShapeFreeMenuSelected(0);
    MainFrame* second = newest();
    ASSERT_NE(second, first);
    m_l_Extra.push_back(second);
    PixelBuffer* figure = m_p_Panel->GetFreeFigure();
    // The first window no longer holds the link, so its update leaves the figure pointer as it
    // was.
    first->UpdateParentPressed();
    EXPECT_EQ(m_p_Panel->GetFreeFigure(), figure);
    // An empty selection in the second window gives an empty brush shape.
    second->GetImageFrame()->GetActualPixelBuffer()->GetSelectionMask()->Clean(0);
    second->UpdateParentPressed();
    EXPECT_TRUE(SetPixels(m_p_Panel->GetPainter()->GetBrushShape()).empty());

    // Closing the first window leaves the second linked; closing the second
    // ends the link.
    m_p_Frame->RemoveMainFrame(first);
    delete first;
    m_l_Extra.erase(m_l_Extra.begin());
    EXPECT_TRUE(m_p_Panel->GetPictureLink()->HasChild());
    m_p_Frame->RemoveMainFrame(second);
    delete second;
    m_l_Extra.clear();
    EXPECT_FALSE(m_p_Panel->GetPictureLink()->HasChild());
}

TEST_F(PaintBoxTest, WindowClosedWhileItsFigureIsEditedLeavesTheChildUnlinked)
{
    m_p_Panel->BrushShapeFreeMenuSelected(0);
    MainFrame* child = m_p_Frame->GetMainFrame(m_p_Frame->GetNumberOfMainFrames() - 1);
    ASSERT_NE(child, m_p_Window);
    m_l_Extra.push_back(child);
    // The panel's window closes while its child is still open.
    CloseWindow();
    // The child no longer calls its gone parent.
    child->UpdateParentPressed();
    // Events queued by the update are delivered here, after the parent is gone.
    QApplication::processEvents();
}

// ---- settings in documents

TEST_F(PaintBoxTest, NewPanelWritesItsTwentyFourSettingsInOrder)
{
    ObjectDocument document;
    // The panel writes its section into an in-memory document, and WriteFile reports 0.
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Panel->WriteFile(&w, "PaintBox"), 0); }));
    ASSERT_TRUE(document.OpenAtFirstStructure());
    // The keys come in this fixed order, with the values of a new panel. The colour chooser and
    // the free figure are nested structures.
    const QStringList expected = {
        "BrushThickness=5",        "BrushContinous=1",       "BrushColorWidget{QUColorOrPattern}",
        "TransparencyEnable=0",    "TransparencyFactor=50",  "TransparencyUseMask=0",
        "TransparencyClearMode=1", "FillDistance=0",         "FillFromStartPoint=1",
        "FillFromColor=0",         "FillDistanceColor=8421504", "LightnessFactor=0",
        "FilterWidth=1",           "FilterNearDistance=30",  "FilterNearDistanceActive=0",
        "FilterAlgorithm=0",       "SpeckleSize=4",          "SpeckleDensity=100",
        "SmearStrength=10",        "RecolorFromColor=848962", "RecolorToColor=16409790",
        "RecolorDistance=10",      "BrushShapeStyle=0",      "BrushShapeFreeBuffer{PixelBuffer}",
    };
    EXPECT_EQ(document.Entries(), expected);
}

// The figure goes into the document in memory; a document that cannot be
// written then fails at its packing with a reason, so that the save is not
// taken for a success.
TEST_F(PaintBoxTest, FigureThatCannotBeWrittenFailsTheSave)
{
    QTemporaryDir dir;
    TesselFileWriter writer;
    // Opening succeeds although the directory does not exist, since nothing is written to disk
    // yet.
    ASSERT_EQ(writer.OpenForWrite(dir.filePath("missing/paint.tessel")), 0);
    // Writing the section also succeeds, because the figure goes into the document in memory.
    EXPECT_EQ(m_p_Panel->WriteFile(&writer, "PaintBox"), 0);
    // Packing at Close is where the missing directory fails: it returns -1 with a reason and
    // creates no directory.
    EXPECT_EQ(writer.Close(), -1);
    EXPECT_FALSE(writer.GetFailure().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

TEST_F(PaintBoxTest, SettingsTravelToAnotherWindowsPanel)
{
    PaintBox* a = m_p_Panel;
    // Every setting gets a value other than its default, each through its control or slot, so a
    // lost key shows up below.
    Named<QULabelSlider>(a, "ThicknessSlider")->GetSlider()->setValue(9);
    Named<QCheckBox>(a, "ContinuousBox")->setChecked(false);
    Named<QUColorOrPattern>(a, "ColorChooser")->SetColor(0x123456);
    a->BrushColorChanged(0x123456);
    Named<QCheckBox>(a, "TransparencyBox")->setChecked(true);
    Named<QULabelSlider>(a, "TransparencySlider")->GetSlider()->setValue(70);
    Named<QCheckBox>(a, "UseMaskBox")->setChecked(true);
    a->TransparencyAutomaticChanged(0);
    Named<QULabelSlider>(a, "FillDistanceSlider")->GetSlider()->setValue(33);
    Named<QRadioButton>(a, "FillColorButton")->setChecked(true);
    a->FillColorChanged(0x010203);
    Named<QULabelSlider>(a, "LightnessSlider")->GetSlider()->setValue(-7);
    Named<QULabelSlider>(a, "FilterWidthSlider")->GetSlider()->setValue(4);
    Named<QCheckBox>(a, "FilterDistanceBox")->setChecked(true);
    Named<QULabelSlider>(a, "FilterDistanceSlider")->GetSlider()->setValue(55);
    a->FilterAlgorithmChanged(1);
    Named<QULabelSlider>(a, "SpeckleSizeSlider")->GetSlider()->setValue(7);
    Named<QULabelSlider>(a, "SpeckleDensitySlider")->GetSlider()->setValue(1234);
    Named<QULabelSlider>(a, "SmearSlider")->GetSlider()->setValue(22);
    a->RecolorFromColorChanged(0x111111);
    a->RecolorToColorChanged(0x222222);
    Named<QULabelSlider>(a, "RecolorDistanceSlider")->GetSlider()->setValue(17);
    // A 2 x 2 figure with every pixel selected.
    PixelBuffer square(2, 2, 32, true, false, false);
    square.GetSelectionMask()->Clean(1);
    a->BrushShapeFreeImageDropped(&square);
    a->BrushShapeFreeSelected();

    ObjectDocument document;
    // In the window's section, where the free figure's picture is read.
    ASSERT_TRUE(
        document.Write([&](TesselFileWriter& w) { a->WriteFile(&w, "PaintBox"); }, {"MainFrame=MainFrame"}));
    // The panel of a second window reads the section, so nothing is shared with the writer.
    PaintBox* b = qobject_cast<PaintBox*>(OtherWindow()->GetPanel(PanelFactory::PaintPanel));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    EXPECT_EQ(b->LoadFile(reader), 0);
    // After loading, the reader stands at the end: the load used exactly the section it was given.
    EXPECT_EQ(document.NextKey(), "<end>");

    EXPECT_EQ(b->GetState().m_i_BrushThickness, 9);
    EXPECT_EQ(Named<QULabelSlider>(b, "ThicknessSlider")->GetValue(), 9);
    EXPECT_FALSE(b->GetState().m_b_Continuous);
    EXPECT_FALSE(Named<QCheckBox>(b, "ContinuousBox")->isChecked());
    EXPECT_EQ(Named<QUColorOrPattern>(b, "ColorChooser")->GetColor(), 0x123456u);
    EXPECT_TRUE(b->GetState().m_b_TransparencyOn);
    EXPECT_TRUE(Named<QULabelSlider>(b, "TransparencySlider")->isEnabled());
    EXPECT_EQ(b->GetState().m_i_TransparencyFactor, 70);
    EXPECT_TRUE(b->GetState().m_b_UseMask);
    EXPECT_EQ(b->GetState().m_i_ClearMode, 0);
    EXPECT_EQ(Named<QComboBox>(b, "TransparencyMode")->currentIndex(), 0);
    EXPECT_EQ(b->GetState().m_i_FillDistance, 33);
    EXPECT_TRUE(b->GetState().m_b_FillFromColor);
    EXPECT_FALSE(b->GetState().m_b_FillFromStartPoint);
    EXPECT_TRUE(Named<QRadioButton>(b, "FillColorButton")->isChecked());
    EXPECT_FALSE(Named<QRadioButton>(b, "FillStartPointButton")->isChecked());
    EXPECT_EQ(b->GetState().m_px_FillDistanceColor, 0x010203u);
    EXPECT_EQ(Named<QUColorDragWidget>(b, "FillColorSwatch")->GetColor(), 0x010203u);
    EXPECT_EQ(b->GetState().m_i_LightnessFactor, -7);
    EXPECT_EQ(b->GetState().m_i_FilterWidth, 4);
    EXPECT_TRUE(b->GetState().m_b_FilterNearDistanceOn);
    EXPECT_EQ(b->GetState().m_i_FilterNearDistance, 55);
    EXPECT_EQ(b->GetState().m_i_FilterAlgorithm, 1);
    EXPECT_TRUE(Named<QRadioButton>(b, PaintBox::FilterAlgorithmButtonName(1))->isChecked());
    EXPECT_EQ(b->GetState().m_i_SpeckleSize, 7);
    EXPECT_EQ(b->GetState().m_i_SpeckleDensity, 1234);
    EXPECT_EQ(b->GetState().m_i_SmearStrength, 22);
    EXPECT_EQ(b->GetState().m_px_RecolorFrom, 0x111111u);
    EXPECT_EQ(b->GetState().m_px_RecolorTo, 0x222222u);
    EXPECT_EQ(Named<QUColorDragWidget>(b, "RecolorToSwatch")->GetColor(), 0x222222u);
    EXPECT_EQ(b->GetState().m_i_RecolorDistance, 17);
    EXPECT_EQ(b->GetState().m_i_BrushShapeStyle, PaintBox::Free);
    EXPECT_TRUE(Named<QUSelectIconButton>(b, PaintBox::ShapeButtonName(PaintBox::Free))->GetSelected());
    EXPECT_EQ(b->GetFreeFigure()->GetWidth(), 2);
    // The 2 x 2 figure grows to a 9 x 9 block at thickness 9, 81 pixels.
    EXPECT_EQ(SetPixels(b->GetPainter()->GetBrushShape()).size(), 81u); // the square figure at size 9
    // Loading changes settings only.
    EXPECT_EQ(b->GetToolMode(), PaintBox::NoTool);
}

TEST_F(PaintBoxTest, HostileValuesAreHeldToTheControls)
{
    // These values sit outside the document, so it can be checked whether keys the section lacks
    // keep them.
    Named<QULabelSlider>(m_p_Panel, "SmearSlider")->GetSlider()->setValue(22);
    Named<QRadioButton>(m_p_Panel, PaintBox::FilterAlgorithmButtonName(1))->setChecked(true);
    m_p_Panel->FilterAlgorithmChanged(1);
    // The current figure, which the empty figure in the document must not replace.
    PixelBuffer* figure = m_p_Panel->GetFreeFigure();
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        // Each value is out of range or malformed, or is a structure the panel does not know.
        w.StartStructure("PaintBox", "PaintBox");
        w.AddValue("BrushThickness", 1000000);
        w.AddValue("BrushContinous", "");
        w.AddValue("TransparencyEnable", "0abc");
        w.AddValue("TransparencyFactor", 500);
        w.AddValue("TransparencyClearMode", -4);
        w.AddValue("FillDistance", 99999);
        w.AddValue("FillDistanceColor", -1);
        w.AddValue("LightnessFactor", -1000);
        w.AddValue("FilterWidth", 1000000);
        w.AddValue("FilterNearDistance", 0);
        w.AddValue("FilterAlgorithm", 7);
        w.AddValue("SpeckleSize", 1000);
        w.AddValue("SpeckleDensity", -5);
        w.AddValue("RecolorToColor", "99999999999");
        w.AddValue("RecolorDistance", 1000);
        w.AddValue("BrushShapeStyle", 99);
        // An unknown nested structure, skipped as a whole. Its thickness of 3 must not apply.
        w.StartStructure("Unknown", "Strange");
        w.AddValue("BrushThickness", 3);
        w.FinishStructure();
        // A 0 x 0 figure, which leaves the current figure in place.
        w.StartStructure("BrushShapeFreeBuffer", "PixelBuffer");
        w.AddValue("Width", 0);
        w.AddValue("Height", 0);
        w.AddValue("Depth", 32);
        w.FinishStructure();
        w.FinishStructure();
        // A key after the section. Reading must stop at the section's end, so this key comes next.
        w.AddValue("After", 1);
    }));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    m_p_Panel->LoadFile(reader);
    EXPECT_EQ(document.NextKey(), "After");

    // Values are held to their controls' ranges. For example, 1000000 becomes 30, 500 becomes 100,
    // -4 becomes 0, 99999 becomes 200 and -1000 becomes -50.
    EXPECT_EQ(m_p_Panel->GetState().m_i_BrushThickness, 30);
    EXPECT_EQ(m_p_Panel->GetPainter()->GetBrushShape()->GetWidth(), 30);
    EXPECT_TRUE(m_p_Panel->GetState().m_b_Continuous);
    EXPECT_FALSE(m_p_Panel->GetState().m_b_TransparencyOn);
    EXPECT_EQ(m_p_Panel->GetState().m_i_TransparencyFactor, 100);
    EXPECT_EQ(m_p_Panel->GetState().m_i_ClearMode, 0);
    EXPECT_EQ(m_p_Panel->GetState().m_i_FillDistance, 200);
    EXPECT_EQ(m_p_Panel->GetState().m_px_FillDistanceColor, 0u);
    EXPECT_EQ(m_p_Panel->GetState().m_i_LightnessFactor, -50);
    EXPECT_EQ(m_p_Panel->GetState().m_i_FilterWidth, 10);
    EXPECT_EQ(m_p_Panel->GetState().m_i_FilterNearDistance, 1);
    // An algorithm index of 7 becomes 2, and the matching radio button is checked.
    EXPECT_EQ(m_p_Panel->GetState().m_i_FilterAlgorithm, 2);
    EXPECT_TRUE(Named<QRadioButton>(m_p_Panel, PaintBox::FilterAlgorithmButtonName(2))->isChecked());
    EXPECT_EQ(m_p_Panel->GetState().m_i_SpeckleSize, 20);
    EXPECT_EQ(m_p_Panel->GetState().m_i_SpeckleDensity, 1);
    EXPECT_EQ(m_p_Panel->GetState().m_px_RecolorTo, 0xFFFFFFu);
    EXPECT_EQ(m_p_Panel->GetState().m_i_RecolorDistance, 30);
    EXPECT_EQ(m_p_Panel->GetState().m_i_BrushShapeStyle, PaintBox::Free);
    EXPECT_EQ(m_p_Panel->GetFreeFigure(), figure);
    // Keys the section did not name keep their current value.
    EXPECT_EQ(m_p_Panel->GetState().m_i_SmearStrength, 22);
    EXPECT_EQ(Named<QUColorOrPattern>(m_p_Panel, "ColorChooser")->GetColor(), Ink);

    // A stroke with the clamped settings stays inside the image.
    m_p_Panel->ActivateBrush();
    // A diagonal stroke at thickness 30 from corner to corner. It must end with one change.
    Stroke({QPoint(1, 1), QPoint(58, 38)});
    EXPECT_EQ(m_i_Changes, 1);
}

TEST_F(PaintBoxTest, SectionWithOneKeyChangesOnlyThatSetting)
{
    Named<QULabelSlider>(m_p_Panel, "SmearSlider")->GetSlider()->setValue(22);
    // The square shape is chosen first, so it can be checked that loading one key does not reset
    // the shape.
    m_p_Panel->BrushShapeSquareSelected();
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
        w.StartStructure("PaintBox", "PaintBox");
        w.AddValue("BrushThickness", 12);
        w.FinishStructure();
    }));
    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    m_p_Panel->LoadFile(reader);
    EXPECT_EQ(m_p_Panel->GetState().m_i_BrushThickness, 12);
    EXPECT_EQ(Named<QULabelSlider>(m_p_Panel, "ThicknessSlider")->GetValue(), 12);
    // The 12 x 12 square holds 144 pixels.
    EXPECT_EQ(SetPixels(m_p_Panel->GetPainter()->GetBrushShape()).size(), 144u);
    EXPECT_EQ(m_p_Panel->GetState().m_i_SmearStrength, 22);
    EXPECT_EQ(m_p_Panel->GetState().m_i_BrushShapeStyle, PaintBox::Square);
    EXPECT_TRUE(m_p_Panel->GetState().m_b_Continuous);
    // Continuous painting and a transparency factor of 50 are the defaults, left as they were.
    EXPECT_EQ(m_p_Panel->GetState().m_i_TransparencyFactor, 50);
}

// ---- airbrush and speckle

TEST_F(PaintBoxTest, AirbrushSpraysOncePerNewPosition)
{
    // What sprays at the given corners give, from a painter set up alike.
    auto sprayed = [](PixelBuffer* start, const std::vector<std::pair<int, int>>& corners) {
        // Each reference spray starts from its own copy of the white picture.
        auto image = std::make_unique<PixelBuffer>(start);
        BufferPainter painter;
        // The same 5-wide circle and ink colour as the panel's defaults. The comparison holds only
        // if sprays at the same corners give the same pixels.
        painter.SetBrushShape(BrushShape::Make(BrushShape::Circle, 5, nullptr).release());
        painter.SetBorderColor(Ink);
        for (auto [x, y] : corners)
            painter.DrawAirBrush(image.get(), x, y);
        return image;
    };
    PixelBuffer white(Image());
    m_p_Panel->ActivateAirBrush();
    Stroke({QPoint(20, 20), QPoint(25, 20)}); // the release at the last drag point sprays nothing more
    // Centred by 2: the press at (20, 20) sprays at (18, 18) and the drag to 25 at (23, 18).
    EXPECT_TRUE(Image()->CompareBuffer(sprayed(&white, {{18, 18}, {23, 18}}).get(), false));
    EXPECT_EQ(m_i_Changes, 1);

    // The picture is set back to white before the second run.
    Image()->CopyFrom(&white, false, false, false);
    Named<QCheckBox>(m_p_Panel, "ContinuousBox")->setChecked(false);
    Stroke({QPoint(20, 20), QPoint(25, 20)});
    // Without continuous painting, the release sprays again at its position, so (23, 18) is
    // sprayed twice.
    EXPECT_TRUE(Image()->CompareBuffer(sprayed(&white, {{18, 18}, {23, 18}, {23, 18}}).get(), false));
}

TEST_F(PaintBoxTest, SpeckleStaysUnderTheBrushAtEveryDensity)
{
    m_p_Panel->ActivateSpeckle();
    EXPECT_TRUE(Named<QCheckBox>(m_p_Panel, "UseMaskBox")->isEnabled());
    // The lowest and highest densities in turn. Each one is a stroke of its own.
    for (int density : {1, 5000}) {
        Named<QULabelSlider>(m_p_Panel, "SpeckleDensitySlider")->GetSlider()->setValue(density);
        Stroke({QPoint(20, 20), QPoint(30, 20)});
    }
    for (auto [x, y] : Changed(Image(), White)) {
        // The 5-wide circle, centred by 2 along x 20 to 30 on row 20, covers x 18 to 32 and y 18
        // to 22.
        EXPECT_TRUE(x >= 18 && x <= 32 && y >= 18 && y <= 22) << x << "," << y;
    }
    EXPECT_EQ(m_i_Changes, 2);
}

TEST_F(PaintBoxTest, MotiveBrushPaintsFromTheMotiveLayer)
{
    MotiveBox* motives = qobject_cast<MotiveBox*>(m_p_Window->GetPanel(PanelFactory::MotivePanel));
    ASSERT_TRUE(motives);
    GraphicObjectLayer* layer = motives->GetMotiveLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetName(), "MotiveLayer");
    // The motive layer exists but is hidden.
    EXPECT_FALSE(layer->IsVisible());
    // A motive paints where it is selected.
    PixelBuffer* motive = new PixelBuffer(60, 40, 32, true, false, false);
    motive->Clean(0xAA0000);
    motive->GetSelectionMask()->Clean(1);
    motive->SetSelectionMaskActive(true);
    layer->AddObject(new GraphicObjectImage(0.0f, 0.0f, motive));

    m_p_Panel->ActivateBrush();
    Named<QUColorOrPattern>(m_p_Panel, "ColorChooser")->GetMotiveBox()->setChecked(true);
    // Checking the motive box switches the chooser to active mode 2.
    ASSERT_EQ(Named<QUColorOrPattern>(m_p_Panel, "ColorChooser")->GetActiveMode(), 2);
    Click(QPoint(20, 20));
    EXPECT_EQ(Image()->Get(20, 20), 0xAA0000u);
    // (30, 20) is outside the 5-wide stamp at (20, 20), so it stays white.
    EXPECT_EQ(Image()->Get(30, 20), White);
}

namespace {

// Answers every file dialog with the next name of a list; empty: dismissed.
class ScriptedFileDialog : public FileDialogService
{
public:
    FileDialogAnswer Run(QWidget*, FileLoader*, const FileDialogRequest&) override
    {
        FileDialogAnswer answer;
        // An empty list answers with an empty name, which counts as dismissed.
        const QString name = m_l_Names.isEmpty() ? QString() : m_l_Names.takeFirst();
        answer.m_b_Accepted = !name.isEmpty();
        answer.m_qs_File = name;
        // The filter comes from the name's extension, as a real dialog would report it.
        answer.m_qs_Filter = FileLoader::FilterForExtension(FileLoader::GetExtension(name));
        return answer;
    }
    // Names are taken from the front, one for each dialog the panel opens.
    QStringList m_l_Names;

private:
    // Declared last, so it is built after the name list and destroyed before it. The service is
    // installed for exactly the life of this object.
    ScopedSetting<FileDialogService*> m_Installed{FileLoader::SetFileDialogService, this};
};

} // namespace

TEST_F(PaintBoxTest, FreeFigureIsSavedAndLoadedAsAPicture)
{
    ScriptedFileDialog dialog;
    m_p_Panel->BrushShapeFreeSelected();
    m_p_Panel->ThicknessChanged(20);
    // The icon's figure at thickness 20, kept to compare with after the round trip through a file.
    const Points icon = SetPixels(m_p_Panel->GetPainter()->GetBrushShape());
    // Fewer than 400 pixels: not a full 20 x 20 block, so a reload that lost the selection would
    // be noticed.
    ASSERT_LT(icon.size(), 400u);

    const QString png = m_Home.filePath("figure.png");
    dialog.m_l_Names << png;
    // Menu entry 1 saves the figure under the scripted name.
    m_p_Panel->BrushShapeFreeMenuSelected(1);
    ASSERT_TRUE(QFile::exists(png));

    // A dismissed dialog changes nothing; a file that does not load or a
    // place that takes no file changes nothing either, and the user is told.
    PixelBuffer* figure = m_p_Panel->GetFreeFigure();
    dialog.m_l_Names << "";
    // Entry 2 loads, but the empty name dismisses the dialog.
    m_p_Panel->BrushShapeFreeMenuSelected(2);
    // The first case loads a missing file; the second saves to a directory that does not exist.
    const std::vector<std::pair<int, QString>> failures = {
        {2, m_Home.filePath("missing.png")},
        {1, m_Home.filePath("no/such/directory/figure.png")},
    };
    for (const auto& [index, name] : failures) {
        QString shown;
        // The next message box is answered with OK, and its text is captured.
        auto ok = AnswerNextDialog("OK", &shown);
        dialog.m_l_Names << name;
        m_p_Panel->BrushShapeFreeMenuSelected(index);
        EXPECT_TRUE(ok.Answered()) << index;
        // The message names the file, and the figure stays the same one.
        EXPECT_TRUE(shown.contains(name)) << shown.toStdString();
        EXPECT_EQ(m_p_Panel->GetFreeFigure(), figure);
    }
    EXPECT_FALSE(QFile::exists(m_Home.filePath("no/such/directory/figure.png")));

    // A picture without a selection of its own is a filled rectangle of its
    // aspect ratio; the saved figure brings its selection back.
    PixelBuffer wide(40, 20, 32, false, false, false);
    wide.Clean(0x00FF00);
    const QString jpeg = m_Home.filePath("wide.jpg");
    ASSERT_EQ(FileLoader(nullptr).SaveFile(jpeg, &wide), 0);
    dialog.m_l_Names << jpeg;
    m_p_Panel->BrushShapeFreeMenuSelected(2);
    m_p_Panel->ThicknessChanged(10);
    PixelBuffer* shape = m_p_Panel->GetPainter()->GetBrushShape();
    // The figure is its full rectangle, scaled to thickness 10: 10 x 5, all 50 pixels set.
    EXPECT_EQ(shape->GetWidth(), 10);
    EXPECT_EQ(shape->GetHeight(), 5);
    EXPECT_EQ(SetPixels(shape).size(), 50u);

    dialog.m_l_Names << png;
    // The PNG saved above brings its selection back. At 20, it gives the icon's pixels again.
    m_p_Panel->BrushShapeFreeMenuSelected(2);
    m_p_Panel->ThicknessChanged(20);
    EXPECT_EQ(Show(SetPixels(m_p_Panel->GetPainter()->GetBrushShape())), Show(icon));
}

// The window's own document carries the settings: a stroke in the window
// opened from it paints what the same stroke paints here.
TEST_F(PaintBoxTest, WindowDocumentCarriesThePanelSettings)
{
    // Both the slot and the slider are set, so the state and the control agree when the window's
    // document is written.
    m_p_Panel->ThicknessChanged(7);
    Named<QULabelSlider>(m_p_Panel, "ThicknessSlider")->SetValue(7, "");
    m_p_Panel->BrushShapeSWNESelected();
    Named<QUColorOrPattern>(m_p_Panel, "ColorChooser")->SetColor(0x00AA00);
    m_p_Panel->BrushColorChanged(0x00AA00);
    Named<QCheckBox>(m_p_Panel, "TransparencyBox")->setChecked(true);
    Named<QULabelSlider>(m_p_Panel, "TransparencySlider")->GetSlider()->setValue(30);
    const QString path = m_Home.filePath("settings.tessel");
    ASSERT_EQ(m_p_Window->SaveFile(path), 0);

    // A new window opened from the saved document must carry these settings.
    MainFrame* other = MainFrame::NewPicture(path);
    ASSERT_TRUE(other);
    m_l_Extra.push_back(other);
    PaintBox* b = qobject_cast<PaintBox*>(other->GetPanel(PanelFactory::PaintPanel));
    EXPECT_EQ(b->GetState().m_i_BrushThickness, 7);
    EXPECT_EQ(b->GetState().m_i_BrushShapeStyle, PaintBox::SWNE);
    EXPECT_EQ(Named<QUColorOrPattern>(b, "ColorChooser")->GetColor(), 0x00AA00u);
    EXPECT_TRUE(b->GetState().m_b_TransparencyOn);
    EXPECT_EQ(b->GetState().m_i_TransparencyFactor, 30);

    PixelBuffer* theirs = other->GetImageFrame()->GetActualPixelBuffer();
    // Both windows start from the same picture, so the strokes' results can be compared.
    ASSERT_TRUE(theirs->CompareBuffer(Image(), false));
    m_p_Panel->ActivateBrush();
    Stroke({QPoint(10, 10), QPoint(25, 18), QPoint(40, 12)});
    // The other window must be shown and its events handled before pointer events reach its
    // drawing area.
    other->show();
    QApplication::processEvents();
    b->ActivateBrush();
    DrawingArea* area = other->GetImageFrame()->GetDrawingArea();
    ::Stroke(area, {QPoint(10, 10), QPoint(25, 18), QPoint(40, 12)});
    EXPECT_FALSE(Changed(Image(), White).empty());
    // The same stroke gives the same pixels in both windows.
    EXPECT_TRUE(theirs->CompareBuffer(Image(), false));
}

// Fills never skip pixels: a second transparent fill mixes the brush in
// again, and after painting into a mask the fill paints the brush colour.
TEST_F(PaintBoxTest, FillMixesAgainAndLeavesTheMaskBrushBehind)
{
    m_p_Panel->ActivateBrush();
    Masks()->SetPaintMode(MaskSettings::PaintSelectionMask);
    // The brush paints into the selection mask only, and the image stays white.
    Click(QPoint(50, 30));
    Masks()->SetPaintMode(MaskSettings::PaintImage);
    m_p_Panel->ActivateFill();
    Click(QPoint(5, 5));
    // The following fill paints ink, reaching even the far corner (59, 39).
    EXPECT_EQ(Image()->Get(5, 5), Ink);
    EXPECT_EQ(Image()->Get(59, 39), Ink);

    Image()->Clean(White);
    Named<QCheckBox>(m_p_Panel, "TransparencyBox")->setChecked(true);
    // The first transparent fill gives a mix that is neither white nor ink.
    Click(QPoint(5, 5));
    const Pixel once = Image()->Get(5, 5);
    EXPECT_NE(once, White);
    EXPECT_NE(once, Ink);
    Click(QPoint(5, 5));
    // A second fill mixes again, so the pixel changes once more.
    EXPECT_NE(Image()->Get(5, 5), once);
    // The whole connected area gets the same mix.
    EXPECT_EQ(Image()->Get(30, 20), Image()->Get(5, 5));
}

// Every tool at the smallest and largest brush, in every shape, with strokes
// that run over the image's corners and out of the view: the painting stays
// inside the image (the sanitizer build checks every access) and each
// stroke ends with one undo state.
TEST_F(PaintBoxTest, EveryToolStaysInsideTheImageAtItsEdges)
{
    // A 12 x 9 image with both masks, so the selection-mask round also has a mask to paint into.
    NewImage(12, 9, true, true);
    PaintBox* p = m_p_Panel;
    const std::vector<std::pair<int, std::function<void()>>> tools = {
        {PaintBox::Brush, [p] { p->ActivateBrush(); }},       {PaintBox::Fill, [p] { p->ActivateFill(); }},
        {PaintBox::Lightness, [p] { p->ActivateLightness(); }}, {PaintBox::Saturation, [p] { p->ActivateSaturation(); }},
        {PaintBox::Filter, [p] { p->ActivateFilter(); }},     {PaintBox::Speckle, [p] { p->ActivateSpeckle(); }},
        {PaintBox::AirBrush, [p] { p->ActivateAirBrush(); }}, {PaintBox::Smear, [p] { p->ActivateSmear(); }},
        {PaintBox::Copy, [p] { p->ActivateCopy(); }},         {PaintBox::Recolor, [p] { p->ActivateRecolor(); }},
    };
    // Four shapes: circle, NWSE, SWNE and the free figure.
    const std::vector<void (PaintBox::*)()> shapes = {&PaintBox::BrushShapeCircleSelected,
                                                      &PaintBox::BrushShapeNWSESelected,
                                                      &PaintBox::BrushShapeSWNESelected,
                                                      &PaintBox::BrushShapeFreeSelected};
    // The first stroke runs from the corner, across the image and out of the view. The second
    // crosses from the top right to outside the bottom left. The third is a single point.
    const std::vector<std::vector<QPoint>> strokes = {
        {QPoint(0, 0), QPoint(11, 8), QPoint(40, 30)},
        {QPoint(11, 0), QPoint(-5, 20)},
        {QPoint(5, 4)},
    };
    int changes = 0;
    for (int paintMode : {MaskSettings::PaintImage, MaskSettings::PaintSelectionMask}) {
        Masks()->SetPaintMode(paintMode);
        for (const auto& [mode, activate] : tools) {
            for (auto shape : shapes) {
                // Size 0 is the empty brush, 1 the smallest and 30 larger than the image on both
                // sides.
                for (int size : {0, 1, 30}) {
                    activate();
                    // Transparency is on only at size 1, so the mixing path is covered once for
                    // each tool and shape.
                    Named<QCheckBox>(p, "TransparencyBox")->setChecked(size == 1);
                    Named<QULabelSlider>(p, "ThicknessSlider")->GetSlider()->setValue(size);
                    (p->*shape)();
                    // The copy brush is re-activated in each round and needs its origin again. The
                    // origin click adds no change.
                    if (mode == PaintBox::Copy)
                        Click(QPoint(11, 8)); // the origin
                    for (const auto& stroke : strokes) {
                        Stroke(stroke);
                        // Each stroke must add exactly one change, 720 strokes in all.
                        ++changes;
                    }
                    // The first combination that fails stops the test, and the message names its
                    // tool, shape, size and paint mode.
                    ASSERT_EQ(m_i_Changes, changes)
                        << mode << "/" << p->GetState().m_i_BrushShapeStyle << "/" << size << "/" << paintMode;
                }
            }
        }
    }
    Masks()->SetPaintMode(MaskSettings::PaintImage);
}
