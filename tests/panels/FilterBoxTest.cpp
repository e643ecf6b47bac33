/*
 * Drives the filter panel of one main window with simulated clicks and checks its results against
 * the Filter engine and the kernel library run directly on copies of the same picture. A single
 * window and a single library handler are built for the whole suite. SetUp puts the panel back to
 * new-panel settings by loading a written settings document, clears the kernel tree and returns to
 * the regular page, so each test starts alike. The tests cover page switching, pixel results with
 * exactly one change message per run, settings round trips through documents, the reading of bad
 * values, and the report of a kernel library that cannot be unpacked.
 */
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "ChangeCounter.h"
#include "Filter.h"
#include "FilterBox.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "NamedControl.h"
#include "ObjectDocument.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "QUColorDragLabeledWidget.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QUTreePath.h"
#include "QuilHandler.h"
#include "TesselFileWriter.h"

namespace {

// The panel's own starting colour, so the colour that SetUp loads, the pixels that Photo scatters
// and the colour handed to the engine are all the same value.
constexpr Pixel Marked = FilterBox::InitialOnlyOneColor;

// A small, seeded photo-like picture: smooth gradients with noise, a dark
// block and a few pixels of the only-one colour, so that every mode meets
// pixels it filters and pixels it leaves alone.
PixelBuffer* Photo(int width, int height, bool selection)
{
    // The caller owns the returned buffer; the tests hold it in a unique_ptr and show only copies
    // of it.
    auto* image = new PixelBuffer(width, height, 32, selection, false, false);
    // A fixed seed gives the same noise on each run, so a failing case can be repeated.
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> noise(-25, 25);
    // Adds noise in -25..25 and clamps to a byte: for x = 23, x * 10 = 230 plus noise 25 would be
    // 255 at most, and 0 - 25 clamps to 0.
    auto channel = [&](int v) { return std::clamp(v + noise(random), 0, 255); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red rises with x and green with y; blue stays near 128.
            Pixel p = Pixel(channel(x * 10)) << 16 | Pixel(channel(y * 12)) << 8 | Pixel(channel(128));
            // Strictly past both midpoints: for a 24 x 18 picture that is x 13..23 and y 10..17,
            // so the dark block lies wholly outside the selected left half.
            if (x > width / 2 && y > height / 2)
                p = Pixel(channel(30)) << 16 | Pixel(channel(20)) << 8 | Pixel(channel(40));
            // Checked last, so marked pixels also land inside the dark block; (0,0) and (1,5) are
            // two of them, since 0 and 22 divide by 11.
            if ((x * 7 + y * 3) % 11 == 0)
                p = Marked;
            image->Set(x, y, p);
        }
    // x < width / 2 selects x 0..11 of a 24-wide picture, the same bound the tests use when they
    // check which pixels may change.
    if (selection) {
        // The left half is selected.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 2; ++x)
                image->GetSelectionMask()->Set(x, y, 1);
        image->SetSelectionMaskActive(true);
    }
    return image;
}

// Walks the size of a and reads b at the same places, so b must be at least as large; callers
// compare copies of one picture or check sizes first.
int Differences(PixelBuffer* a, PixelBuffer* b)
{
    int n = 0;
    for (int y = 0; y < a->GetHeight(); ++y)
        for (int x = 0; x < a->GetWidth(); ++x)
            n += a->Get(x, y) != b->Get(x, y);
    return n;
}

// Every panel of a main window loads the whole kernel set: one window and
// one library handler serve all the tests of this program.
class FilterBoxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_p_Test = new PanelTestWindow();
        // The handler is built on the application's temp directory and serves as the reference
        // that kernel runs through the panel are compared with.
        s_p_Library = new QuilHandler(g_Application->GetTempDir());
    }
    static void TearDownTestSuite()
    {
        // Deleted in the reverse order of creation.
        delete s_p_Library;
        delete s_p_Test;
    }
    void SetUp() override
    {
        m_p_Window = s_p_Test->Window();
        // qobject_cast yields null when the panel is missing or of another type, and the assertion
        // then ends the setup.
        m_p_Box = qobject_cast<FilterBox*>(m_p_Window->GetPanel(PanelFactory::FilterPanel));
        ASSERT_NE(m_p_Box, nullptr);
        // Back to the settings of a new panel.
        ObjectDocument document;
        // Writes the six settings of a new panel so that LoadFile undoes whatever an earlier test
        // changed on the shared panel.
        ASSERT_TRUE(document.Write([](TesselFileWriter& w) {
            w.StartStructure("FilterBox", "FilterBox");
            w.AddValue("FilterWidth", 1);
            w.AddValue("NearDistance", 30);
            w.AddValue("NearEnabled", 0);
            w.AddValue("OnlyOneColorActive", 0);
            w.AddValue("OnlyOneColorDistance", 30);
            w.AddValue("OnlyOneColor", (int)Marked);
            w.FinishStructure();
        }));
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_TRUE(reader);
        m_p_Box->LoadFile(reader);
        // An earlier test may have left a kernel chosen; with no selection, Engage starts out
        // disabled.
        Named<QUTreePath>(m_p_Box, "KernelTree")->clearSelection();
        // Tests that switch to the kernel page would otherwise leave the next test on it.
        m_p_Box->ActivateRegular();
    }
    // Only hidden: the panel belongs to the shared window and serves the next test.
    void TearDown() override { m_p_Box->hide(); }

    GlobalStorage* Storage() { return m_p_Window->GetImageFrame()->GetGlobalStorage(); }
    // Read again on each call, because ShowImage replaces the window's buffer.
    PixelBuffer* Image() { return Storage()->m_p_PixelBuffer; }
    // Shows a copy of the picture in the window.
    void ShowImage(PixelBuffer* picture)
    {
        // The window gets a fresh copy, so the test's own picture stays unfiltered and can serve
        // as the reference.
        m_p_Window->ReplaceNewImage(new PixelBuffer(picture), "photo.png");
        // The flag is set again on the window's image, as the tests also do on their expected
        // copies, so both agree on whether the mask limits the filter.
        Image()->SetSelectionMaskActive(picture->GetSelectionMaskActive());
        m_p_Window->show();
        QApplication::processEvents();
    }
    void ShowPanel()
    {
        m_p_Box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_p_Box));
    }
    // Rows are laid out when the event loop comes round after a change.
    static QPoint Centre(QUTreePath* tree, QTreeWidgetItem* item)
    {
        QApplication::processEvents();
        tree->scrollToItem(item);
        QApplication::processEvents();
        // The rectangle is in viewport coordinates, which is where mouseClick on the viewport
        // expects its point.
        return tree->visualItemRect(item).center();
    }
    // Opens the folders of the path with clicks on their arrows and clicks its name.
    void ChooseKernel(const QString& path)
    {
        // Path parts are matched one level at a time by exact text, starting below the root row.
        QUTreePath* tree = Named<QUTreePath>(m_p_Box, "KernelTree");
        QTreeWidgetItem* item = tree->topLevelItem(0);
        ASSERT_NE(item, nullptr);
        const QStringList parts = path.split('/');
        for (int i = 0; i < parts.size(); ++i) {
            QTreeWidgetItem* next = nullptr;
            for (int c = 0; c < item->childCount() && !next; ++c)
                if (item->child(c)->text(0) == parts[i])
                    next = item->child(c);
            // A failed assertion here leaves only this helper, so the message names the missing
            // part and the whole path.
            ASSERT_NE(next, nullptr) << parts[i].toStdString() << " of " << path.toStdString();
            item = next;
            // Only the folders before the last part are opened, and only when closed; a second
            // click on an open arrow would close it again.
            if (i + 1 < parts.size() && !item->isExpanded()) {
                // The folder's arrow sits in the indentation left of its text.
                const QPoint text = Centre(tree, item);
                // With an indentation of 20 pixels the click lands 10 pixels left of the row's
                // text rectangle, on the arrow.
                const QPoint arrow(tree->visualItemRect(item).left() - tree->indentation() / 2, text.y());
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrow);
                ASSERT_TRUE(item->isExpanded()) << parts[i].toStdString();
            }
        }
        // The last part is clicked on its name, which selects it as the kernel.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, Centre(tree, item));
    }

    static PanelTestWindow* s_p_Test;
    static QuilHandler* s_p_Library;
    MainFrame* m_p_Window = nullptr;
    FilterBox* m_p_Box = nullptr;
};
PanelTestWindow* FilterBoxTest::s_p_Test = nullptr;
QuilHandler* FilterBoxTest::s_p_Library = nullptr;

} // namespace

// Checks the new-panel state, the kernel tree built from the library, and which groups each page
// shows.
TEST_F(FilterBoxTest, StartsOnTheRegularPageAndSwitchesPagesWithTheIcons)
{
    FilterBox& box = *m_p_Box;
    EXPECT_EQ(box.windowTitle(), "Filter");
    EXPECT_EQ(box.GetPositionKey(), "FilterBox");
    EXPECT_FALSE(Named<QPushButton>(box, "EngageButton")->isEnabled());
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(box, "OnlyOneColorWidget")->GetColor(), Marked);
    // The shared library lists 219 kernels; the tree below must offer the same number of
    // selectable rows.
    EXPECT_EQ(box.GetKernelHandler()->GetKernalNames()->size(), 219);
    // Every kernel is a selectable row of the tree, under the root "Filters".
    QUTreePath* tree = Named<QUTreePath>(box, "KernelTree");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Filters");
    int kernels = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        kernels += ((*it)->flags() & Qt::ItemIsSelectable) ? 1 : 0;
    EXPECT_EQ(kernels, 219);
    ShowPanel();

    // One character per group, from GroupOperation up to NumberOfGroups, read from the widgets
    // named Group0, Group1 and so on.
    auto shown = [&] {
        std::string s;
        for (int g = FilterBox::GroupOperation; g < FilterBox::NumberOfGroups; ++g)
            s += Named<QGroupBox>(box, QString("Group%1").arg(g))->isVisible() ? '1' : '0';
        return s;
    };
    // The regular page shows every group except the last one.
    EXPECT_EQ(shown(), "111110");
    EXPECT_TRUE(Named<QUIconButton>(box, "RegularButton")->GetSelected());
    QTest::mouseClick(Named<QUIconButton>(box, "QuilButton"), Qt::LeftButton);
    EXPECT_EQ(box.GetPage(), 1);
    EXPECT_EQ(shown(), "100001");
    EXPECT_TRUE(Named<QUIconButton>(box, "QuilButton")->GetSelected());
    EXPECT_FALSE(Named<QUIconButton>(box, "RegularButton")->GetSelected());
    QTest::mouseClick(Named<QUIconButton>(box, "RegularButton"), Qt::LeftButton);
    EXPECT_EQ(box.GetPage(), 0);
    EXPECT_EQ(shown(), "111110");
    // Mode 7 is set directly rather than through an icon; with it only the first group stays
    // visible.
    box.SetWidgetToMode(7);
    EXPECT_EQ(shown(), "100000");
}

// Each button gives exactly what the filter engine gives when run directly
// with the same settings on the same picture, and records one undo state.
TEST_F(FilterBoxTest, RegularButtonsGiveTheEnginesPixels)
{
    FilterBox& box = *m_p_Box;
    ShowPanel();
    // The type numbers follow the button mapping further down: 1 is Median, 2 is Middle, 3 is
    // Sharp.
    const struct
    {
        const char* button;
        int type;
        int width;
        bool near;
        int nearDistance;
        bool onlyOne;
        int onlyOneDistance;
        bool selection;
    } cases[] = {
        {"Middle", 2, 1, false, 30, false, 30, false},
        {"Median", 1, 2, false, 30, false, 30, false},
        {"Sharp", 3, 1, false, 30, false, 30, false},
        {"Middle", 2, 0, false, 30, false, 30, false}, // a one-pixel window changes nothing
        {"Median", 1, 3, true, 20, false, 30, false},
        {"Sharp", 3, 2, false, 30, true, 0, false},    // only the exact colour
        {"Middle", 2, 1, true, 60, true, 60, false},
        {"Median", 1, 1, false, 30, false, 30, true},  // only the selected half
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.button) + " width " + std::to_string(c.width) +
                                 (c.near ? " near" : "") + (c.onlyOne ? " only-one" : "") +
                                 (c.selection ? " selection" : "");
        // A fresh picture for each case, shown again so that every run starts from unfiltered
        // pixels.
        std::unique_ptr<PixelBuffer> picture(Photo(24, 18, c.selection));
        ShowImage(picture.get());

        Named<QULabelSlider>(box, "WidthSlider")->GetSlider()->setValue(c.width);
        // Clicked only when the state differs, at 6 pixels from the left edge and halfway down,
        // where the check mark sits; a click on a box already in the right state would turn it
        // off.
        if (Named<QCheckBox>(box, "NearBox")->isChecked() != c.near)
            QTest::mouseClick(Named<QCheckBox>(box, "NearBox"), Qt::LeftButton, {},
                              QPoint(6, Named<QCheckBox>(box, "NearBox")->height() / 2));
        Named<QULabelSlider>(box, "NearDistanceSlider")->GetSlider()->setValue(c.nearDistance);
        if (Named<QCheckBox>(box, "OnlyOneBox")->isChecked() != c.onlyOne)
            QTest::mouseClick(Named<QCheckBox>(box, "OnlyOneBox"), Qt::LeftButton, {},
                              QPoint(6, Named<QCheckBox>(box, "OnlyOneBox")->height() / 2));
        Named<QULabelSlider>(box, "OnlyOneDistanceSlider")->GetSlider()->setValue(c.onlyOneDistance);
        // The panel's state must match the case before the run, or a pixel mismatch would point at
        // the wrong cause.
        ASSERT_EQ(box.GetState().m_b_NearOn, c.near) << what;
        ASSERT_EQ(box.GetState().m_b_OnlyOneOn, c.onlyOne) << what;
        ASSERT_EQ(box.GetState().m_i_FilterWidth, c.width) << what;

        PixelBuffer expected(picture.get());
        // Set on the copy as on the window's image, so the engine honours the mask exactly when
        // the panel does.
        expected.SetSelectionMaskActive(c.selection);
        Filter engine(nullptr);
        engine.SetFilterType(c.type);
        engine.SetFilterWidth(c.width);
        engine.SetOriginalBuffer(&expected);
        engine.SetNearDistance(c.nearDistance);
        engine.SetNearMode(c.near);
        engine.SetOnlyOneMode(c.onlyOne);
        engine.SetOnlyOneColor(Marked);
        engine.SetOnlyOneColorDistance(c.onlyOneDistance);
        // Filters expected in place; it now holds the pixels the button must produce.
        engine.DoFilter();

        QPushButton* button = c.type == 1 ? Named<QPushButton>(box, "MedianButton")
                              : c.type == 2 ? Named<QPushButton>(box, "MiddleButton")
                                            : Named<QPushButton>(box, "SharpButton");
        // The button's label must agree with the case name, which also checks the mapping from
        // type to button.
        ASSERT_EQ(button->text(), c.button);
        // Counts messages from here on: one change and one waiting state per button click.
        ChangeCounter changes(Storage()->m_p_MessageServer);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(changes.m_i_Count, 1) << what;
        EXPECT_EQ(changes.m_i_Waiting, 1) << what;
        // Whatever cursor the run sets must be gone once the click returns.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << what;
        ASSERT_TRUE(Image()->HasEqualSize(&expected)) << what;
        EXPECT_EQ(Differences(Image(), &expected), 0) << what;

        // The engine did work where it should: all but the one-pixel window change pixels,
        // and nothing outside the selection changes.
        const int changed = Differences(&expected, picture.get());
        // A width of 0 must leave every pixel as it was; any other width must change at least one.
        if (c.width == 0)
            EXPECT_EQ(changed, 0) << what;
        else
            EXPECT_GT(changed, 0) << what;
        // A pixel-by-pixel check is made only where the allowed set is exact: distance 0 lets only
        // pixels of exactly the marked colour change, and a selection lets only the left half
        // change.
        if ((c.onlyOne && c.onlyOneDistance == 0) || c.selection) {
            for (int y = 0; y < picture->GetHeight(); ++y)
                for (int x = 0; x < picture->GetWidth(); ++x) {
                    // Uses the same x < width / 2 bound with which Photo selects.
                    const bool free = c.selection ? x < picture->GetWidth() / 2 : picture->Get(x, y) == Marked;
                    if (!free) {
                        EXPECT_EQ(expected.Get(x, y), picture->Get(x, y)) << what << " at " << x << "," << y;
                    }
                }
        }
    }
}

// A kernel chosen with the mouse in the tree is the one "Engage" runs, with
// the pixels the kernel library gives directly.
TEST_F(FilterBoxTest, KernelChosenInTheTreeIsRunByEngage)
{
    FilterBox& box = *m_p_Box;
    ShowPanel();
    // The kernel tree and the Engage button sit on this page.
    QTest::mouseClick(Named<QUIconButton>(box, "QuilButton"), Qt::LeftButton);
    std::unique_ptr<PixelBuffer> picture(Photo(20, 14, false));
    // Paths of three, three, two and one parts; "power2" sits right below the root, so no folder
    // has to be opened for it.
    for (const QString kernel : {"Edge/Kirsch/max", "Smooth/Mean/mean3x3", "Contrast/sub_laplace4", "power2"}) {
        const std::string what = kernel.toStdString();
        ASSERT_TRUE(s_p_Library->GetKernalNames()->contains(kernel)) << what;
        // Shown again for each kernel, so each run starts from the unfiltered picture.
        ShowImage(picture.get());
        ChooseKernel(kernel);
        EXPECT_EQ(Named<QUTreePath>(box, "KernelTree")->GetSelected(), kernel) << what;
        ASSERT_TRUE(Named<QPushButton>(box, "EngageButton")->isEnabled()) << what;

        PixelBuffer expected(picture.get());
        // The reference comes from the shared library, run straight on a copy.
        s_p_Library->ProcessImage(&expected, kernel);
        ChangeCounter changes(Storage()->m_p_MessageServer);
        QTest::mouseClick(Named<QPushButton>(box, "EngageButton"), Qt::LeftButton);
        EXPECT_EQ(box.GetKernelName(), kernel);
        EXPECT_EQ(changes.m_i_Count, 1) << what;
        EXPECT_EQ(changes.m_i_Waiting, 1) << what;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << what;
        EXPECT_EQ(Differences(Image(), &expected), 0) << what;
        // Each of these kernels changes the picture, so equal pixels cannot come from a run that
        // did nothing.
        EXPECT_GT(Differences(&expected, picture.get()), 0) << what;
    }

    // A click on a folder keeps the chosen kernel; a selection that reports
    // nothing disables "Engage" again.
    QUTreePath* tree = Named<QUTreePath>(box, "KernelTree");
    // The root folder row is clicked; folders cannot be chosen, so the last kernel stays selected.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, Centre(tree, tree->topLevelItem(0)));
    EXPECT_EQ(tree->GetSelected(), "power2");
    EXPECT_TRUE(Named<QPushButton>(box, "EngageButton")->isEnabled());
    tree->clearSelection();
    EXPECT_FALSE(Named<QPushButton>(box, "EngageButton")->isEnabled());
}

// Without a chosen kernel a run changes no pixel but still counts as a run.
TEST_F(FilterBoxTest, KernelRunWithoutANameChangesNothing)
{
    std::unique_ptr<PixelBuffer> picture(Photo(12, 10, false));
    ShowImage(picture.get());
    ChangeCounter changes(Storage()->m_p_MessageServer);
    // SetUp cleared the tree, so the run has no kernel name.
    m_p_Box->ActivateQuilFilter();
    EXPECT_EQ(m_p_Box->GetKernelName(), "");
    EXPECT_EQ(Differences(Image(), picture.get()), 0);
    EXPECT_EQ(changes.m_i_Count, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- settings in documents

TEST_F(FilterBoxTest, NewPanelWritesItsSixSettingsInOrder)
{
    ObjectDocument document;
    // A return value of 0 is the success case the test expects.
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { EXPECT_EQ(m_p_Box->WriteFile(&w, "FilterBox"), 0); }));
    QString type;
    ASSERT_TRUE(document.OpenAtFirstStructure(&type));
    EXPECT_EQ(type, "FilterBox");
    // The order and the values are those SetUp loaded; the colour entry is the integer form of
    // Marked as SetUp wrote it.
    const QStringList expected = {"FilterWidth=1",        "NearDistance=30",         "NearEnabled=0",
                                  "OnlyOneColorActive=0", "OnlyOneColorDistance=30", "OnlyOneColor=5654613"};
    EXPECT_EQ(document.Entries(), expected);
}

TEST_F(FilterBoxTest, SettingsComeBackFromADocumentWithoutTouchingPageOrKernel)
{
    FilterBox& box = *m_p_Box;
    // Settings different from the new-panel ones, set through the controls; the colour goes
    // through the panel's slot.
    Named<QULabelSlider>(box, "WidthSlider")->GetSlider()->setValue(7);
    Named<QCheckBox>(box, "NearBox")->setChecked(true);
    Named<QULabelSlider>(box, "NearDistanceSlider")->GetSlider()->setValue(44);
    Named<QCheckBox>(box, "OnlyOneBox")->setChecked(true);
    Named<QULabelSlider>(box, "OnlyOneDistanceSlider")->GetSlider()->setValue(12);
    box.OnlyOneColorChanged(0x123456);
    ObjectDocument document;
    ASSERT_TRUE(document.Write([&](TesselFileWriter& w) { box.WriteFile(&w, "FilterBox"); }));

    // Everything different, then the document read back.
    Named<QULabelSlider>(box, "WidthSlider")->GetSlider()->setValue(2);
    Named<QCheckBox>(box, "NearBox")->setChecked(false);
    Named<QULabelSlider>(box, "NearDistanceSlider")->GetSlider()->setValue(90);
    Named<QCheckBox>(box, "OnlyOneBox")->setChecked(false);
    Named<QULabelSlider>(box, "OnlyOneDistanceSlider")->GetSlider()->setValue(80);
    box.OnlyOneColorChanged(0xABCDEF);
    // The page, the kernel and the picture are changed only here, so a later check can tell
    // whether LoadFile touched them.
    ShowPanel();
    box.ActivateQuil();
    ChooseKernel("Edge/Kirsch/max");
    std::unique_ptr<PixelBuffer> picture(Photo(8, 8, false));
    ShowImage(picture.get());
    // Loading settings must send no change message and must not filter the image.
    ChangeCounter changes(Storage()->m_p_MessageServer);

    TesselFileWriter* reader = document.OpenAtFirstStructure();
    ASSERT_TRUE(reader);
    EXPECT_EQ(box.LoadFile(reader), 0);
    // LoadFile read up to the end of its structure and no further.
    EXPECT_EQ(document.NextKey(), "<end>");
    EXPECT_EQ(box.GetState().m_i_FilterWidth, 7);
    EXPECT_EQ(Named<QULabelSlider>(box, "WidthSlider")->GetValue(), 7);
    EXPECT_TRUE(box.GetState().m_b_NearOn);
    EXPECT_TRUE(Named<QCheckBox>(box, "NearBox")->isChecked());
    EXPECT_EQ(box.GetState().m_i_NearDistance, 44);
    EXPECT_EQ(Named<QULabelSlider>(box, "NearDistanceSlider")->GetValue(), 44);
    EXPECT_TRUE(box.GetState().m_b_OnlyOneOn);
    EXPECT_TRUE(Named<QCheckBox>(box, "OnlyOneBox")->isChecked());
    EXPECT_EQ(box.GetState().m_i_OnlyOneDistance, 12);
    EXPECT_EQ(Named<QULabelSlider>(box, "OnlyOneDistanceSlider")->GetValue(), 12);
    EXPECT_EQ(box.GetState().m_px_OnlyOneColor, 0x123456u);
    EXPECT_EQ(Named<QUColorDragLabeledWidget>(box, "OnlyOneColorWidget")->GetColor(), 0x123456u);
    // The kernel page and the chosen kernel are still the ones set before the load.
    EXPECT_EQ(box.GetPage(), 1);
    EXPECT_TRUE(Named<QGroupBox>(box, QString("Group%1").arg(FilterBox::GroupQuil))->isVisible());
    EXPECT_EQ(Named<QUTreePath>(box, "KernelTree")->GetSelected(), "Edge/Kirsch/max");
    EXPECT_TRUE(Named<QPushButton>(box, "EngageButton")->isEnabled());
    EXPECT_EQ(changes.m_i_Count, 0);
    EXPECT_EQ(Differences(Image(), picture.get()), 0);
}

TEST_F(FilterBoxTest, HostileValuesAreHeldToTheControlsOrIgnored)
{
    FilterBox& box = *m_p_Box;
    // A starting state of checked; with "x" the first case still reads true.
    Named<QCheckBox>(box, "NearBox")->setChecked(true);
    const struct
    {
        const char* width;
        const char* nearDistance;
        const char* nearEnabled;
        const char* onlyOneDistance;
        const char* color;
        int widthRead, nearDistanceRead;
        bool nearRead;
        int onlyOneDistanceRead;
        Pixel colorRead;
    } cases[] = {
        {"1000000", "500", "x", "-3", "-1", 15, 100, true, 0, 0u},
        {"-5", "-100", "0abc", "101", "99999999999", 0, 0, false, 100, 0xFFFFFFu},
        {"abc", "", "", "7up", "0x10", 0, 0, true, 7, 0u},
        {"15", "100", "1", "0", "16777215", 15, 100, true, 0, 0xFFFFFFu},
    };
    std::unique_ptr<PixelBuffer> picture(Photo(10, 8, false));
    ShowImage(picture.get());
    for (const auto& c : cases) {
        const std::string what = std::string(c.width) + " " + c.nearDistance + " " + c.nearEnabled + " " +
                                 c.onlyOneDistance + " " + c.color;
        ObjectDocument document;
        ASSERT_TRUE(document.Write([&](TesselFileWriter& w) {
            w.StartStructure("FilterBox", "FilterBox");
            w.AddValue("FilterWidth", c.width);
            // An unknown key and a nested structure named like a setting must be passed over; the
            // 3 inside it must not become the width.
            w.AddValue("Unknown", 3);
            w.StartStructure("OnlyOneColor", "Strange");
            w.AddValue("FilterWidth", 3);
            w.FinishStructure();
            w.AddValue("NearDistance", c.nearDistance);
            w.AddValue("NearEnabled", c.nearEnabled);
            w.AddValue("OnlyOneColorDistance", c.onlyOneDistance);
            w.AddValue("OnlyOneColor", c.color);
            w.FinishStructure();
            // Outside the structure, so the next key after the load shows that LoadFile stopped at
            // the structure's end.
            w.AddValue("After", 1);
        }));
        TesselFileWriter* reader = document.OpenAtFirstStructure();
        ASSERT_TRUE(reader) << what;
        ChangeCounter changes(Storage()->m_p_MessageServer);
        EXPECT_EQ(box.LoadFile(reader), 0) << what;
        EXPECT_EQ(document.NextKey(), "After") << what;
        // Loading settings sends no change message, even when values are clamped.
        EXPECT_EQ(changes.m_i_Count, 0) << what;
        EXPECT_EQ(box.GetState().m_i_FilterWidth, c.widthRead) << what;
        EXPECT_EQ(Named<QULabelSlider>(box, "WidthSlider")->GetValue(), c.widthRead) << what;
        EXPECT_EQ(box.GetState().m_i_NearDistance, c.nearDistanceRead) << what;
        EXPECT_EQ(box.GetState().m_b_NearOn, c.nearRead) << what;
        EXPECT_EQ(Named<QCheckBox>(box, "NearBox")->isChecked(), c.nearRead) << what;
        EXPECT_EQ(box.GetState().m_i_OnlyOneDistance, c.onlyOneDistanceRead) << what;
        EXPECT_EQ(box.GetState().m_px_OnlyOneColor, c.colorRead) << what;
        EXPECT_EQ(Named<QUColorDragLabeledWidget>(box, "OnlyOneColorWidget")->GetColor(), c.colorRead) << what;
        // A key the section does not name keeps its value.
        EXPECT_FALSE(box.GetState().m_b_OnlyOneOn) << what;
    }
    // The widest window the panel allows runs on the image once.
    ChangeCounter changes(Storage()->m_p_MessageServer);
    // After the last case the width is 15, the largest the slider holds, so this is a run of the
    // widest window.
    m_p_Box->ActivateMiddle();
    EXPECT_EQ(changes.m_i_Count, 1);
}

// A temporary directory the kernel library cannot be unpacked into (a file
// holds its name): the panel offers no kernels, and the window says why,
// once for all the panels of the run.
TEST_F(FilterBoxTest, AKernelLibraryThatCannotBeUnpackedIsToldInTheWindow)
{
    // An empty file named .KERNELS sits where the library would unpack, so the unpacking fails.
    QTemporaryDir temp;
    QFile blocker(temp.filePath(".KERNELS"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The application temp directory is swapped for this test and set back afterwards, so later
    // tests use the real one.
    const QString old = g_Application->m_qs_TempDirectory;
    g_Application->m_qs_TempDirectory = temp.path();
    const QStringList before = s_p_Test->Frame()->GetToldTexts();
    for (int i = 0; i < 2; ++i) {
        // Two panels, each built without a parent on the shared storage and window; both must come
        // up with an empty kernel list.
        FilterBox box(nullptr, Storage(), m_p_Window);
        EXPECT_TRUE(box.GetKernelHandler()->GetKernalNames()->isEmpty());
    }
    g_Application->m_qs_TempDirectory = old;
    const QStringList told = s_p_Test->Frame()->GetToldTexts();
    // Exactly one new message although two panels failed.
    ASSERT_EQ(told.size(), before.size() + 1);
    EXPECT_TRUE(told.last().contains("kernel filters could not be unpacked into " + temp.path()))
        << told.last().toStdString();
    ASSERT_NE(s_p_Test->Frame()->GetToldBox(), nullptr);
    EXPECT_TRUE(s_p_Test->Frame()->GetToldBox()->isVisible());
    // Hidden so that the message box does not stay open into later tests.
    s_p_Test->Frame()->GetToldBox()->hide();
}
