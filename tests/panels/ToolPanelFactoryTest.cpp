/*
 * Tests the panels the main window builds through the panel factory: their class, parent, hidden
 * state, title and position key, and which command interfaces each implements. Two further tests
 * drive the window directly. The 8 and 9 keys turn the image and each records one undo state.
 * Deleting the window writes the positions of shown panels into the application's stored values.
 * Each test gets a fresh window from PanelTestWindow.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "ApplicationStorage.h"
#include "BaseData.h"
#include "DocumentSection.h"
#include "FixedRotation.h"
#include "GlobalStorage.h"
#include "ImageDropTarget.h"
#include "ImageFrame.h"
#include "ImageInfoBox.h"
#include "MainFrame.h"
#include "ObjectModeStart.h"
#include "PanelTestWindow.h"
#include "PixelBuffer.h"
#include "QtUtilReadOnlyLineEdit.h"
#include "StandardDialog.h"
#include "ToolPanelFactory.h"
#include "Undo.h"
#include "ZoomSteps.h"

namespace {
class ToolPanelFactoryTest : public ::testing::Test
{
protected:
    // Looked up on every call, because a turn or an undo can change the frame's actual buffer.
    PixelBuffer* Image() { return m_p_Window->GetImageFrame()->GetActualPixelBuffer(); }

    PanelTestWindow m_Test;
    // Built from m_Test, which must be constructed first. The last test sets it to null once the
    // window is deleted.
    MainFrame* m_p_Window = m_Test.Window();
};
} // namespace

TEST_F(ToolPanelFactoryTest, WindowBuildsEveryPanelHiddenWithItsNameAndKey)
{
    // A null key means the panel must not be a StandardDialog. The section flag says whether it
    // must also be a DocumentSection.
    struct Case { PanelFactory::PanelKind kind; const char* cls; const char* title; const char* key; bool section; };
    const Case cases[] = {
        {PanelFactory::ColorSelectPanel, "ColorSelectBox", "Color Selection", nullptr, true},
        {PanelFactory::ManipulationPanel, "ManipulationBox", "Image Size Manipulation", "ManipulationBox", false},
        {PanelFactory::RotationPanel, "RotationBox", "Rotation", "RotationBox", true},
        {PanelFactory::ZoomPanel, "ZoomBox", "Image Zooming", "ZoomBox", false},
        {PanelFactory::GraphikPanel, "GraphikBox", "Draw Graphic", "GraphikBox", true},
        {PanelFactory::PaintPanel, "PaintBox", "Paint", "PaintBox", true},
        {PanelFactory::FilterPanel, "FilterBox", "Filter", "FilterBox", true},
        {PanelFactory::MaskPanel, "MaskBox", "Masks", "MaskBox", false},
        {PanelFactory::GridPanel, "GridBox", "Image Grid", "GridBox", true},
        {PanelFactory::TestObjectPanel, "TestObjectBox", "TestObjectBox", "", false},
        {PanelFactory::CorrectionPanel, "CorrectionBox", "Color Correction", "CorrectionBox", true},
        {PanelFactory::RedEyePanel, "RedEyeBox", "Red Eye Reduction", "RedExeBox", true},
        {PanelFactory::MotivePanel, "MotiveBox", "Motive", "MotiveBox", true},
        {PanelFactory::BlendPanel, "BlendBox", "Color Blend", "BlendBox", true},
        {PanelFactory::EffectPanel, "EffectBox", "Effect", "EffectBox", true},
    };
    // For each kind, checks the class name from Qt's meta object, the parent window, the hidden
    // state, the title and the position key.
    for (const Case& c : cases) {
        QWidget* panel = m_p_Window->GetPanel(c.kind);
        ASSERT_NE(panel, nullptr) << c.cls;
        EXPECT_STREQ(panel->metaObject()->className(), c.cls);
        EXPECT_EQ(panel->parentWidget(), m_p_Window) << c.cls;
        EXPECT_FALSE(panel->isVisible()) << c.cls;
        EXPECT_EQ(panel->windowTitle(), c.title) << c.cls;
        EXPECT_EQ(dynamic_cast<DocumentSection*>(panel) != nullptr, c.section) << c.cls;
        StandardDialog* dialog = qobject_cast<StandardDialog*>(panel);
        // The panel must be a dialog exactly when a key is given. TestObjectBox's empty key still
        // counts as given.
        EXPECT_EQ(dialog == nullptr, c.key == nullptr) << c.cls;
        if (dialog) {
            EXPECT_EQ(dialog->GetPositionKey(), QString(c.key)) << c.cls;
        }
    }
    // The dedicated getter must return the same panel as the indexed lookup.
    EXPECT_EQ(m_p_Window->GetColorSelectBox(), m_p_Window->GetPanel(PanelFactory::ColorSelectPanel));
}

// The window's keys, menus and drops reach exactly these panels.
TEST_F(ToolPanelFactoryTest, PanelsOfferTheWindowsCommandsByKind)
{
    // Walks every index from 0 to NumberOfPanels - 1, so each interface is checked against the
    // whole list and not only the named kinds.
    for (int kind = 0; kind < PanelFactory::NumberOfPanels; ++kind) {
        QWidget* panel = m_p_Window->GetPanel(PanelFactory::PanelKind(kind));
        ASSERT_NE(panel, nullptr) << kind;
        // Adds the class name to every failure reported in this iteration.
        SCOPED_TRACE(panel->metaObject()->className());
        EXPECT_EQ(dynamic_cast<FixedRotation*>(panel) != nullptr, kind == PanelFactory::RotationPanel);
        EXPECT_EQ(dynamic_cast<ZoomSteps*>(panel) != nullptr, kind == PanelFactory::ZoomPanel);
        EXPECT_EQ(dynamic_cast<ObjectModeStart*>(panel) != nullptr,
                  kind == PanelFactory::RedEyePanel || kind == PanelFactory::BlendPanel);
        EXPECT_EQ(dynamic_cast<ImageDropTarget*>(panel) != nullptr, kind == PanelFactory::MotivePanel);
    }
}

TEST_F(ToolPanelFactoryTest, RotationKeysTurnTheImageAndRecordAState)
{
    // A 6 x 4 image, so a quarter turn shows as swapped width and height.
    m_p_Window->ReplaceNewImage(new PixelBuffer(6, 4, 32, true, true, true), "six.png");
    // Marks the top-left corner. After the 8 key it must appear at (5,3), the opposite corner.
    Image()->Set(0, 0, 0xABCDEF);
    m_p_Window->show();
    // The window is activated and its events processed before any key click is sent.
    QApplication::setActiveWindow(m_p_Window);
    QApplication::processEvents();
    // The undo index before any turn; each turn must add exactly one.
    const int states = m_p_Window->GetUndo()->GetActualImageIndex();

    QTest::keyClick(m_p_Window, Qt::Key_8);
    EXPECT_EQ(Image()->Get(5, 3), 0xABCDEFu);
    EXPECT_EQ(m_p_Window->GetUndo()->GetActualImageIndex(), states + 1);

    // The 9 key turns 6 x 4 into 4 x 6, and the info box text must follow.
    QTest::keyClick(m_p_Window, Qt::Key_9);
    EXPECT_EQ(Image()->GetWidth(), 4);
    EXPECT_EQ(Image()->GetHeight(), 6);
    EXPECT_EQ(m_p_Window->GetImageInfoBox()->GetSizeField()->text(), "4 x 6");
    EXPECT_EQ(m_p_Window->GetUndo()->GetActualImageIndex(), states + 2);

    // An undo across the turn brings the size back.
    m_p_Window->UndoButtonPressed();
    EXPECT_EQ(Image()->GetWidth(), 6);
    EXPECT_EQ(Image()->Get(5, 3), 0xABCDEFu);
}

TEST_F(ToolPanelFactoryTest, DeletedWindowRecordsThePanelPositions)
{
    QWidget* paint = m_p_Window->GetPanel(PanelFactory::PaintPanel);
    paint->show();
    // The place kept is that of the panel's own area, inside its frame.
    paint->setGeometry(QRect(QPoint(77, 88), paint->size()));
    paint->hide();
    // Deleting the window writes the positions. m_p_Window is cleared so nothing later uses the
    // dead pointer.
    m_Test.DeleteWindow();
    m_p_Window = nullptr;
    QString value;
    // Read back under the panel's key plus ".Position", stored as "x,y".
    ASSERT_TRUE(g_Application->m_p_BaseData->GetValue(QString("PaintBox.Position"), value));
    EXPECT_EQ(value, "77,88");
    // A panel never shown would store the window system's default corner.
    EXPECT_FALSE(g_Application->m_p_BaseData->GetValue(QString("RedExeBox.Position"), value));
    // TestObjectBox has an empty key and was never shown either.
    EXPECT_FALSE(g_Application->m_p_BaseData->GetValue(QString("TestObjectBox.Position"), value));
}
