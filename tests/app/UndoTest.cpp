/*
 * Tests the Undo history through saves, undos and jumps, checking the mark in pixel (0, 0) of the
 * restored image. The history keeps the ten newest states. A new save drops the states ahead of
 * the current one. Restoring a state of another width reports the size change. Each image is
 * deleted right after it is saved, so the history must keep its own copy.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "PixelBuffer.h"
#include "Undo.h"

namespace {
// A 3 x 2 image whose pixel (0, 0) holds its mark.
PixelBuffer* MarkedImage(unsigned int mark, int width = 3)
{
    auto* image = new PixelBuffer(width, 2, 32, true, true, true);
    image->Set(0, 0, mark);
    return image;
}
} // namespace

TEST(UndoTest, KeepsTheTenNewestStates)
{
    TestApplication();
    Undo undo(nullptr, nullptr);
    EXPECT_EQ(undo.GetActualPicture(), nullptr);
    EXPECT_FALSE(undo.IsRedoPossible()); // nothing to redo before the first state
    for (unsigned int k = 1; k <= 13; ++k) {
        PixelBuffer* image = MarkedImage(k);
        undo.SaveBufferToUndo(image);
        delete image;
    }
    EXPECT_EQ(undo.GetActualImageIndex(), 9);
    EXPECT_EQ(undo.GetActualPicture()->Get(0, 0), 13u);

    PixelBuffer* target = MarkedImage(0);
    bool sizeChanged = true;
    int undos = 0;
    while (undo.IsUndoPossible()) {
        undo.DoUndo(target, sizeChanged);
        ++undos;
    }
    // Ten states are kept, so undo steps from position 9 down to 0, which is nine steps.
    EXPECT_EQ(undos, 9);
    // Marks 1 to 3 were dropped, so the oldest state kept holds mark 4.
    EXPECT_EQ(target->Get(0, 0), 4u);
    EXPECT_FALSE(sizeChanged);
    delete target;
}

TEST(UndoTest, NewStateDropsTheRedoStatesAndRestoringMayChangeTheSize)
{
    TestApplication();
    Undo undo(nullptr, nullptr);
    for (unsigned int k = 1; k <= 3; ++k) {
        PixelBuffer* image = MarkedImage(k, k == 3 ? 5 : 3);
        undo.SaveBufferToUndo(image);
        delete image;
    }
    PixelBuffer* target = MarkedImage(3, 5);
    bool sizeChanged = false;
    // This restores position 1, whose image is 3 wide, into the 5-wide target, so sizeChanged
    // becomes true.
    undo.DoUndo(target, sizeChanged);
    EXPECT_TRUE(sizeChanged);
    EXPECT_EQ(target->GetWidth(), 3);
    EXPECT_EQ(target->Get(0, 0), 2u);
    EXPECT_TRUE(undo.IsRedoPossible());

    undo.DoUndo(target, sizeChanged, 7); // beyond the newest: nothing
    EXPECT_FALSE(sizeChanged);
    EXPECT_EQ(target->Get(0, 0), 2u);

    PixelBuffer* fresh = MarkedImage(9);
    // Position 1 is current, so this save takes position 2 and the state with mark 3 is lost.
    undo.SaveBufferToUndo(fresh);
    delete fresh;
    EXPECT_FALSE(undo.IsRedoPossible());
    EXPECT_EQ(undo.GetActualPicture()->Get(0, 0), 9u);
    // A jump to position 0 leaves position 1 open to redo.
    undo.DoUndo(target, sizeChanged, 0);
    EXPECT_EQ(target->Get(0, 0), 1u);
    EXPECT_TRUE(undo.IsRedoPossible());
    delete target;
}
