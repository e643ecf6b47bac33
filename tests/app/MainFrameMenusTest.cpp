/*
 * Tests a window's menus, toolbar, undo and redo wiring, keyboard handling and the "Create Empty"
 * command, with recording panels put in place of the real ones through the panel factory. One
 * ShellFixture and its ApplicationFrame are shared by the whole suite. Each test gets a fresh
 * window added to that frame, and TearDown deletes every window the frame still lists, so windows
 * a test opens itself do not reach the next test. The panels append each request to m_l_Calls,
 * which the tests compare as comma-joined text, and Edit imitates a panel's change so that the
 * window's history records a state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>

#include "AppTestSupport.h"
#include "WindowAnswer.h"
#include "ApplicationFrame.h"
#include "DrawingArea.h"
#include "FixedRotation.h"
#include "GlobalStorage.h"
#include "ImageDropTarget.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "MessageServer.h"
#include "NewImageBox.h"
#include "ObjectModeStart.h"
#include "PanelFactory.h"
#include "PixelBuffer.h"
#include "QUToolButton.h"
#include "Undo.h"
#include "ZoomSteps.h"
#include "ScopedSetting.h"

namespace {

// Stands in for the tool panels: records what the window asks of them; a
// rotation turns the image and reports the change as the rotation panel does.
class RecordingPanels : public PanelFactory
{
public:
    // Implements every interface the window calls on a panel, so any panel kind can be returned by
    // the factory and still take rotations, zoom steps, activation and dropped images.
    class Panel : public QWidget, public FixedRotation, public ZoomSteps, public ObjectModeStart, public ImageDropTarget
    {
    public:
        Panel(RecordingPanels* owner, PanelKind kind) : QWidget(nullptr), m_p_Owner(owner)
        {
            // Keeps the kind on the widget so DoActivate can report which panel was switched on,
            // for example "activate" followed by the RedEyePanel value.
            setProperty("kind", (int)kind);
        }
        void RotateFixedAngle(int degrees) override
        {
            m_p_Owner->m_l_Calls << QString("rotate %1").arg(degrees);
            GlobalStorage* storage = m_p_Owner->m_p_Storage;
            ImageFrame* view = storage->m_p_ImageFrame;
            // A half turn keeps width and height, so the view takes new dimensions only after a
            // successful quarter turn.
            if (storage->m_p_PixelBuffer->Rotate(degrees) && degrees != 180)
                view->ChangeImageDimensions();
            view->RedrawAll(true);
            // Sent after the redraw, as the rotation panel does, so the window records the turned
            // image as a new undo state; KeysReachTheirCommands counts these states.
            storage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
        }
        void ZoomInOneStep() override { m_p_Owner->m_l_Calls << "zoom in"; }
        void ZoomOutOneStep() override { m_p_Owner->m_l_Calls << "zoom out"; }
        void DoActivate() override { m_p_Owner->m_l_Calls << QString("activate %1").arg(property("kind").toInt()); }
        // The panel takes ownership of a dropped image and only deletes it, so drops leave nothing
        // behind.
        void AddImageToWorkArea(PixelBuffer* image, int, int) override { delete image; }

    private:
        RecordingPanels* m_p_Owner;
    };

    // Keeps the storage of the latest call; RotateFixedAngle reaches the image, view and message
    // server through it.
    QWidget* CreatePanel(PanelKind kind, MainFrame*, GlobalStorage* storage) override
    {
        m_p_Storage = storage;
        return new Panel(this, kind);
    }

    QStringList m_l_Calls;
    GlobalStorage* m_p_Storage = nullptr;
};

class MainFrameMenusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_p_Shell = new ShellFixture;
        s_p_Frame = s_p_Shell->Frame();
    }
    static void TearDownTestSuite()
    {
        delete s_p_Shell;
        s_p_Frame = nullptr;
    }
    void SetUp() override
    {
        // Runs after the fixture's members are built, so m_Panels is already installed as the
        // factory when the window creates its panels.
        m_p_Window = new MainFrame(nullptr, TestApplication(), s_p_Frame);
        s_p_Frame->AddMainFrame(m_p_Window);
    }
    void TearDown() override
    {
        // Removes and deletes the newest listed window until none is left, which also clears
        // windows opened by a test, such as the one made by "Create Empty".
        while (s_p_Frame->GetNumberOfMainFrames() > 0) {
            MainFrame* w = s_p_Frame->GetMainFrame(s_p_Frame->GetNumberOfMainFrames() - 1);
            s_p_Frame->RemoveMainFrame(w);
            delete w;
        }
    }

    // Looked up on every call rather than kept, so each check reads whatever buffer the storage
    // holds at that moment.
    PixelBuffer* Image() { return m_p_Window->GetImageFrame()->GetGlobalStorage()->m_p_PixelBuffer; }
    // An edit as a panel makes it: pixels change, then "ImageChanged".
    void Edit(unsigned colour)
    {
        // Fills the image with one colour, so pixel (0, 0) shows which state the history has
        // restored.
        Image()->Clean(colour);
        m_p_Window->GetImageFrame()->GetGlobalStorage()->m_p_MessageServer->SendMessage(0, this, "ImageChanged",
                                                                                         nullptr);
    }
    QString UndoText() { return m_p_Window->GetUndoAction()->text(); }
    // Tool buttons 0 and 1 are Undo and Redo, as the tooltip order in MenusAndToolbarInTheirOrder
    // shows.
    bool UndoEnabled() { return m_p_Window->GetToolButton(0)->isEnabled(); }
    bool RedoEnabled() { return m_p_Window->GetToolButton(1)->isEnabled(); }
    void Press(int button) { QTest::mouseClick(m_p_Window->GetToolButton(button), Qt::LeftButton); }

    static ShellFixture* s_p_Shell;
    static ApplicationFrame* s_p_Frame;
    RecordingPanels m_Panels;
    // Declared after m_Panels, so the factory exists before MainFrame::SetPanelFactory receives
    // its address, and before m_p_Window, which SetUp builds.
    ScopedSetting<PanelFactory*> m_PanelsInstalled{MainFrame::SetPanelFactory, &m_Panels};
    MainFrame* m_p_Window = nullptr;
};
ShellFixture* MainFrameMenusTest::s_p_Shell = nullptr;
ApplicationFrame* MainFrameMenusTest::s_p_Frame = nullptr;

// A menu's entries: texts, "-" for a separator, submenus with their entries in brackets.
QString Entries(QMenu* menu)
{
    QStringList items;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            items << "-";
        else if (a->menu())
            items << a->text() + " [" + Entries(a->menu()) + "]";
        else
            items << a->text();
    }
    return items.join(", ");
}

// Message receiver for the message server: the receiver data is an int, counted up once per
// message.
void* CountMessage(void* counter, QString, void*)
{
    ++*static_cast<int*>(counter);
    return nullptr;
}

} // namespace

// Checks that no menu entry or subentry carries a shortcut of its own, and the exact titles and
// entries of the six menus.
TEST_F(MainFrameMenusTest, MenusAndToolbarInTheirOrder)
{
    QStringList titles;
    std::vector<QString> menus;
    for (QAction* a : m_p_Window->menuBar()->actions()) {
        titles << a->text();
        ASSERT_NE(a->menu(), nullptr);
        menus.push_back(Entries(a->menu()));
        for (QAction* item : a->menu()->actions()) {
            EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
            if (item->menu()) {
                for (QAction* sub : item->menu()->actions())
                    EXPECT_TRUE(sub->shortcut().isEmpty());
            }
        }
    }
    EXPECT_EQ(titles.join(","), "File,Work,View,Options,Undo,Help");
    ASSERT_EQ(menus.size(), 6u);
    // No autosaved documents at the window's start: no "Automatic saved Images".
    EXPECT_EQ(menus[0], "New Image [Load File, Create Empty], -, Load Image, Save Image, -, Snapshots, -, "
                        "Close Image, -, Exit All");
    EXPECT_EQ(menus[1], "Manipulate, Rotate, Graphic, Paint, Filter, Correction, Red Eye Reduction, Motive, Blend, "
                        "Effects");
    EXPECT_EQ(menus[2], "Zoom, Mask, Color Selection, Grid, -, Image Details");
    EXPECT_EQ(menus[3], "Settings");
    EXPECT_EQ(menus[4], "----, Show Undo Buffers");
    EXPECT_EQ(menus[5], "About Tessel");

    QStringList tips;
    QList<QUToolButton*> buttons = m_p_Window->GetSystemToolbar()->findChildren<QUToolButton*>();
    // Reads the first seven buttons by index; the count of QUToolButton children then checks that
    // the toolbar holds no more than these.
    for (int i = 0; i < 7; ++i)
        tips << m_p_Window->GetToolButton(i)->toolTip();
    EXPECT_EQ(buttons.size(), 7);
    EXPECT_EQ(tips.join(","), "Undo,Redo,Color Selection,Zoom In,Zoom Out,Snapshot,Grab Image");
}

// Each Work and View entry shows the panel built for it; red-eye and blend are
// then switched on.
TEST_F(MainFrameMenusTest, EntriesOpenTheirPanels)
{
    struct Case { const char* menu; const char* entry; int kind; };
    const Case cases[] = {
        {"Work", "Manipulate", PanelFactory::ManipulationPanel}, {"Work", "Rotate", PanelFactory::RotationPanel},
        {"Work", "Graphic", PanelFactory::GraphikPanel},         {"Work", "Paint", PanelFactory::PaintPanel},
        {"Work", "Filter", PanelFactory::FilterPanel},           {"Work", "Correction", PanelFactory::CorrectionPanel},
        {"Work", "Red Eye Reduction", PanelFactory::RedEyePanel}, {"Work", "Motive", PanelFactory::MotivePanel},
        {"Work", "Blend", PanelFactory::BlendPanel},             {"Work", "Effects", PanelFactory::EffectPanel},
        {"View", "Zoom", PanelFactory::ZoomPanel},               {"View", "Mask", PanelFactory::MaskPanel},
        {"View", "Color Selection", PanelFactory::ColorSelectPanel}, {"View", "Grid", PanelFactory::GridPanel},
    };
    for (const Case& c : cases) {
        // The panel already exists, hidden, before its entry is triggered; the menu entry only
        // shows it.
        QWidget* panel = m_p_Window->GetPanel((PanelFactory::PanelKind)c.kind);
        ASSERT_NE(panel, nullptr) << c.entry;
        EXPECT_FALSE(panel->isVisible()) << c.entry;
        // Searches the named menu for the entry by its text and triggers it.
        for (QAction* m : m_p_Window->menuBar()->actions())
            if (m->text() == c.menu)
                for (QAction* item : m->menu()->actions())
                    if (item->text() == c.entry)
                        item->trigger();
        EXPECT_TRUE(panel->isVisible()) << c.entry;
        // Hides the panel again so the next case starts with nothing shown.
        panel->hide();
    }
    // Of all the entries, only red-eye and blend call DoActivate, in that order.
    EXPECT_EQ(m_Panels.m_l_Calls.join(","), QString("activate %1,activate %2")
                                                .arg(PanelFactory::RedEyePanel)
                                                .arg(PanelFactory::BlendPanel));
}

TEST_F(MainFrameMenusTest, UndoEntryAndButtonsFollowTheHistory)
{
    QAction* entry = m_p_Window->GetUndoAction();
    // With a single state the entry reads "----" and is disabled, as are both buttons.
    EXPECT_EQ(UndoText(), "----");
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_FALSE(UndoEnabled());
    EXPECT_FALSE(RedoEnabled());

    unsigned original = Image()->Get(0, 0);
    Edit(0x111111);
    EXPECT_EQ(UndoText(), "Undo");
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(UndoEnabled());
    EXPECT_FALSE(RedoEnabled());

    // Undo from the one edit returns to the placeholder's first pixel, and the single entry
    // switches to offering a redo.
    Press(0); // the toolbar's Undo
    EXPECT_EQ(Image()->Get(0, 0), original);
    EXPECT_EQ(UndoText(), "Redo");
    EXPECT_FALSE(UndoEnabled());
    EXPECT_TRUE(RedoEnabled());
    entry->trigger(); // the one entry redoes when nothing is left to undo
    EXPECT_EQ(Image()->Get(0, 0), 0x111111u);
    EXPECT_EQ(UndoText(), "Undo");

    Edit(0x222222);
    Press(0);
    EXPECT_EQ(Image()->Get(0, 0), 0x111111u);
    EXPECT_EQ(UndoText(), "Undo"); // undo wins although a redo is possible too
    EXPECT_TRUE(UndoEnabled());
    EXPECT_TRUE(RedoEnabled());
    Press(1); // the toolbar's Redo
    EXPECT_EQ(Image()->Get(0, 0), 0x222222u);
    EXPECT_FALSE(RedoEnabled());

    // A jump to the first state from the "Undo Buffers" dialog.
    Edit(0x333333);
    // Emitting the dialog's signal directly jumps to state 0, skipping the states in between.
    emit m_p_Window->GetUndo()->IconSelected(0);
    EXPECT_EQ(Image()->Get(0, 0), original);
    EXPECT_EQ(UndoText(), "Redo");
    EXPECT_FALSE(UndoEnabled());
    EXPECT_TRUE(RedoEnabled());
    Press(1);
    EXPECT_EQ(Image()->Get(0, 0), 0x111111u); // redo walks forward one state at a time

    // The view's own undo button reaches the same command.
    emit m_p_Window->GetImageFrame()->UndoClicked();
    EXPECT_EQ(Image()->Get(0, 0), original);

    // "Show Undo Buffers" shows the history's dialog; "Grab Image" changes nothing.
    for (QAction* m : m_p_Window->menuBar()->actions())
        for (QAction* item : m->menu()->actions())
            if (item->text() == "Show Undo Buffers")
                item->trigger();
    EXPECT_TRUE(m_p_Window->GetUndo()->isVisible());
    // Button 6 is "Grab Image"; the pixel and the number of filled states then show that it
    // altered neither the image nor the history.
    Press(6);
    EXPECT_EQ(Image()->Get(0, 0), original);
    EXPECT_EQ(m_p_Window->GetUndo()->GetImagesFilled(), 3);
}

TEST_F(MainFrameMenusTest, SizeChangingUndoReportsTheNewSizeTwice)
{
    int resizes = 0;
    MessageServer* bus = m_p_Window->GetImageFrame()->GetGlobalStorage()->m_p_MessageServer;
    // Counts every "ImageResize" sent on this window's bus through CountMessage.
    bus->AddMessageReceiver(CountMessage, &resizes, "ImageResize");
    int w = Image()->GetWidth(), h = Image()->GetHeight();
    m_p_Window->RotateRightPressed();
    ASSERT_EQ(Image()->GetWidth(), h);
    // Counting starts only after the rotation, so just the messages of the undo are counted.
    resizes = 0;
    PixelBuffer* before = Image();
    Press(0);
    // The undo restores the size into the same PixelBuffer object instead of handing the storage a
    // new one.
    EXPECT_EQ(Image(), before); // restored in place
    EXPECT_EQ(Image()->GetWidth(), w);
    EXPECT_EQ(Image()->GetHeight(), h);
    EXPECT_EQ(resizes, 2); // once from the view, once from the window
    resizes = 0;
    Edit(0x123456); // same size: no resize message
    Press(0);
    EXPECT_EQ(resizes, 0);
    // Unregistered before the local counter goes out of scope.
    bus->RemoveMessageReceiver(&resizes);
}

// After an undo or redo that changes the size, the view shows the restored
// image from its top-left corner, as its scroll bars say, and nothing of the
// previous image beyond the new edges; a scrolled view shows it too.
TEST_F(MainFrameMenusTest, SizeChangingUndoAndRedoShowTheRestoredImage)
{
    ImageFrame* view = m_p_Window->GetImageFrame();
    // A 600 x 300 buffer filled with PatternPixel, so every position has a colour that can be
    // checked.
    PixelBuffer* wide = new PixelBuffer(600, 300, 32, true, true, true);
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 600; x++)
            wide->SetRaw(x, y, PatternPixel(x, y));
    view->ReplacePixelbuffer(wide);
    // Lets the window process the replaced buffer before it is shown.
    m_p_Window->DoChangedProcessing();
    m_p_Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_p_Window));
    DrawingArea* area = view->GetDrawingArea();
    // The drawing area is between 300 and 600 in both directions, so the wide and the tall image
    // each overflow it one way and leave background beyond their other edge.
    ASSERT_LT(area->width(), 600);
    ASSERT_GT(area->width(), 300);
    ASSERT_LT(area->height(), 600);
    ASSERT_GT(area->height(), 300);
    // Only the colour bits are compared, here and in the grabbed shot.
    const Pixel bg = area->GetBackgroundColor().rgb() & 0xFFFFFFu;

    m_p_Window->RotateRightPressed();
    ASSERT_EQ(Image()->GetWidth(), 300);
    struct Step { QScrollBar* scrolled; int button; int width; int height; };
    const Step steps[] = {
        {view->GetRightScrollbar(), 0, 600, 300},  // undo the turn from the bottom of the tall image
        {view->GetBottomScrollbar(), 1, 300, 600}, // redo it from the right end of the wide one
    };
    for (const Step& s : steps) {
        // Scrolls to the far end first; the next assertion confirms the view really moved, so a
        // reset to 0 after the button means something.
        s.scrolled->setValue(s.scrolled->maximum());
        QApplication::processEvents();
        ASSERT_GT(s.scrolled->value(), 0);
        Press(s.button);
        ASSERT_EQ(Image()->GetWidth(), s.width);
        EXPECT_EQ(view->GetLeft(), 0);
        EXPECT_EQ(view->GetTop(), 0);
        EXPECT_EQ(s.scrolled->value(), 0);
        const QImage shot = area->grab().toImage();
        // Samples every fifth pixel of the grabbed area; with the view at its top-left corner,
        // area pixel (x, y) must equal image pixel (x, y) inside the image and the background
        // outside it.
        for (int y = 0; y < area->height(); y += 5)
            for (int x = 0; x < area->width(); x += 5) {
                const Pixel expected = (x < s.width && y < s.height) ? Image()->Get(x, y) : bg;
                ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFFu, expected) << "button " << s.button << " at " << x << "," << y;
            }
    }
}

// Keys as the window system delivers them: "<" and ">" usually come with Shift.
TEST_F(MainFrameMenusTest, KeysReachTheirCommands)
{
    // A 3000 x 3000 image overflows the view, so both scroll bars have room to move.
    PixelBuffer* big = new PixelBuffer(3000, 3000, 32, true, true, true);
    m_p_Window->GetImageFrame()->ReplacePixelbuffer(big);
    m_p_Window->DoChangedProcessing();
    m_p_Window->show();
    m_p_Window->activateWindow();
    // Key clicks reach the window only once it is the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_p_Window));

    struct Case { Qt::Key key; Qt::KeyboardModifiers mods; const char* call; };
    const Case cases[] = {
        {Qt::Key_Less, Qt::ShiftModifier, "zoom out"}, {Qt::Key_Greater, Qt::ShiftModifier, "zoom in"},
        {Qt::Key_Less, Qt::NoModifier, "zoom out"},    {Qt::Key_Greater, Qt::NoModifier, "zoom in"},
        {Qt::Key_7, Qt::NoModifier, "rotate 270"},     {Qt::Key_8, Qt::NoModifier, "rotate 180"},
        {Qt::Key_9, Qt::NoModifier, "rotate 90"},
    };
    for (const Case& c : cases) {
        m_Panels.m_l_Calls.clear();
        QTest::keyClick(m_p_Window, c.key, c.mods);
        // The modifiers are printed on failure, to tell the Shift and plain cases apart.
        EXPECT_EQ(m_Panels.m_l_Calls.join(",").toStdString(), c.call) << (int)c.mods;
    }
    // The placeholder state plus one state for each of the three rotations from keys 7, 8 and 9;
    // zoom steps add none.
    EXPECT_EQ(m_p_Window->GetUndo()->GetImagesFilled(), 1 + 3); // each rotation is one more state

    QScrollBar* right = m_p_Window->GetImageFrame()->GetRightScrollbar();
    QScrollBar* bottom = m_p_Window->GetImageFrame()->GetBottomScrollbar();
    ASSERT_NE(right, nullptr);
    ASSERT_NE(bottom, nullptr);
    // Down moves the right scroll bar away from 0, and Up brings it back; Right and Left do the
    // same for the bottom bar.
    QTest::keyClick(m_p_Window, Qt::Key_Down);
    EXPECT_GT(right->value(), 0);
    QTest::keyClick(m_p_Window, Qt::Key_Up);
    EXPECT_EQ(right->value(), 0);
    QTest::keyClick(m_p_Window, Qt::Key_Right);
    EXPECT_GT(bottom->value(), 0);
    QTest::keyClick(m_p_Window, Qt::Key_Left);
    EXPECT_EQ(bottom->value(), 0);

    m_Panels.m_l_Calls.clear();
    // Buttons 3 and 4 are Zoom In and Zoom Out and reach the same panel calls as the keys.
    Press(3);
    Press(4);
    EXPECT_EQ(m_Panels.m_l_Calls.join(","), "zoom in,zoom out");
}

// "Create Empty": a new window whose history holds the black image of its
// construction and then the white one.
TEST_F(MainFrameMenusTest, CreateEmptyOpensAWhiteWindow)
{
    auto answer = [](const char* width, const char* height, bool ok) {
        // Answers the next modal only if it is a NewImageBox, fills in both sides and presses OK
        // or Abort.
        return AnswerNextModal("new-image dialog", [=](QWidget* dialog) {
            NewImageBox* box = qobject_cast<NewImageBox*>(dialog);
            if (!box)
                return false;
            box->GetWidthField()->setText(width);
            box->GetHeightField()->setText(height);
            if (ok)
                box->OKPressed();
            else
                box->AbortPressed();
            return true;
        });
    };
    unsigned before = Image()->Get(0, 0);
    {
        // Each answer is kept in its own block, around exactly one NewFileBlank call.
        auto sized = answer("300", "200", true);
        m_p_Window->NewFileBlank();
    }
    ASSERT_EQ(s_p_Frame->GetNumberOfMainFrames(), 2);
    // The window just opened is the second one the frame lists.
    MainFrame* blank = s_p_Frame->GetMainFrame(1);
    PixelBuffer* image = blank->GetImageFrame()->GetGlobalStorage()->m_p_PixelBuffer;
    EXPECT_EQ(image->GetWidth(), 300);
    EXPECT_EQ(image->GetHeight(), 200);
    EXPECT_EQ(image->Get(299, 199), 0xFFFFFFu);
    EXPECT_EQ(blank->windowTitle(), "Tessel");
    EXPECT_TRUE(blank->isVisible());
    const UndoStates& states = blank->GetUndo()->GetStates();
    ASSERT_EQ(states.GetNewestIndex(), 1);
    // State 0 is the black image from construction and state 1 is the white fill.
    EXPECT_EQ(states.GetState(0)->Get(10, 10), 0u);
    EXPECT_EQ(states.GetState(1)->Get(10, 10), 0xFFFFFFu);
    // The original window's picture is untouched by the new one.
    EXPECT_EQ(Image()->Get(0, 0), before);

    // Abort, a side of 0, and a size that cannot be allocated open nothing.
    {
        auto aborted = answer("300", "200", false);
        m_p_Window->NewFileBlank();
    }
    {
        auto zero = answer("0", "200", true);
        m_p_Window->NewFileBlank();
    }
    bool told = false;
    // This size needs two answers: the new-image dialog and then the message about the memory,
    // whose title must start with "Tessel: ".
    auto huge = answer("30000", "30000", true);
    auto memory = AnswerNextModal("message about the memory", [&told](QWidget* dialog) {
        QMessageBox* box = qobject_cast<QMessageBox*>(dialog);
        if (!box)
            return false;
        told = box->windowTitle().startsWith("Tessel: ");
        box->accept();
        return true;
    });
    m_p_Window->NewFileBlank();
    EXPECT_TRUE(told);
    // Still two windows: aborting, a zero side and a failed allocation open none.
    EXPECT_EQ(s_p_Frame->GetNumberOfMainFrames(), 2);
}
