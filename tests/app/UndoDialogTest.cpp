/*
 * Tests the undo dialog, which shows each saved image state as a thumbnail in the icon box inside
 * its scroll box and keeps that box's selection on the current state. Saving, undoing, redoing and
 * jumping move the selection. A double click on a thumbnail emits IconSelected with its index,
 * which the caller passes back to DoUndo to restore that state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "AppTestSupport.h"
#include "IconBox.h"
#include "PixelBuffer.h"
#include "ScrollIconBox.h"
#include "Undo.h"

namespace {

class UndoDialogTest : public ::testing::Test
{
protected:
    // Creates the QApplication before any test builds a widget.
    void SetUp() override { TestApplication(); }
};

// Returns "none" when thumbnail i does not exist, so a missing one fails the caption check instead
// of being dereferenced.
QString Caption(Undo& undo, int i)
{
    const Thumbnail* t = undo.GetIconBox()->GetIconBox()->GetThumbnail(i);
    return t ? t->m_qs_Caption : QString("none");
}

} // namespace

TEST_F(UndoDialogTest, DialogShowsTheStatesAsNumberedThumbnails)
{
    Undo undo(nullptr, nullptr);
    EXPECT_EQ(undo.windowTitle(), "Undo Buffers");
    EXPECT_EQ(undo.GetPositionKey(), "Undo");
    EXPECT_NE(undo.GetCloseButton(), nullptr);
    EXPECT_EQ(undo.GetActualImageIndex(), -1);
    EXPECT_EQ(undo.GetImagesFilled(), 0);
    IconBox* box = undo.GetIconBox()->GetIconBox();

    auto image = std::make_unique<PixelBuffer>(30, 20, 32, true, true, true);
    for (unsigned k = 1; k <= 13; ++k) {
        // Every pixel gets a value unique to k, so each state can be told apart by pixel (0, 0).
        image->Clean(k * 0x10101);
        undo.SaveBufferToUndo(image.get());
    }
    // Labels are positions, not edit numbers.
    ASSERT_EQ(box->GetCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Caption(undo, i), QString::number(i));
    EXPECT_EQ(box->GetSelected(), 9);
    EXPECT_EQ(undo.GetActualPicture()->Get(0, 0), 13u * 0x10101);

    PixelBuffer* shown = image.get();
    bool sizeChanged = true;
    undo.DoUndo(shown, sizeChanged);
    EXPECT_FALSE(sizeChanged);
    EXPECT_EQ(shown, image.get());
    EXPECT_EQ(image->Get(0, 0), 12u * 0x10101);
    EXPECT_EQ(box->GetSelected(), 8);
    undo.DoRedo(shown, sizeChanged);
    EXPECT_EQ(box->GetSelected(), 9);

    // A double click on a thumbnail reaches the window as IconSelected.
    QSignalSpy selected(&undo, &Undo::IconSelected);
    // The box needs a size and a fresh layout before a thumbnail lies under the point (5, 5).
    undo.GetIconBox()->resize(200, 300);
    box->RecalculateGeometry();
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(selected.count(), 1);
    int index = selected[0][0].toInt();
    EXPECT_EQ(index, box->GetIconForPosition(5, 5));
    undo.DoUndo(shown, sizeChanged, index);
    EXPECT_EQ(box->GetSelected(), index);
    // Saves 1 to 3 were dropped, so the state at position i holds mark 4 + i.
    EXPECT_EQ(image->Get(0, 0), (unsigned)(4 + index) * 0x10101);

    undo.Reset();
    EXPECT_EQ(box->GetCount(), 0);
    EXPECT_FALSE(undo.IsRedoPossible());
    EXPECT_EQ(undo.GetActualPicture(), nullptr);
}

TEST_F(UndoDialogTest, NothingRestoredLeavesTheSelectionAndFlag)
{
    Undo undo(nullptr, nullptr);
    auto image = std::make_unique<PixelBuffer>(4, 4, 32, true, true, true);
    undo.SaveBufferToUndo(image.get());
    PixelBuffer* shown = image.get();
    bool sizeChanged = true;
    undo.DoRedo(shown, sizeChanged);
    EXPECT_FALSE(sizeChanged);
    sizeChanged = true;
    // Only position 0 is filled, so 5 restores nothing and the flag is cleared.
    undo.DoUndo(shown, sizeChanged, 5);
    EXPECT_FALSE(sizeChanged);
    EXPECT_EQ(undo.GetIconBox()->GetSelected(), 0);
    undo.SaveBufferToUndo(nullptr);
    EXPECT_EQ(undo.GetImagesFilled(), 0);
}
