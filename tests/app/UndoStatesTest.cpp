#include <gtest/gtest.h>

#include <memory>

#include "PixelBuffer.h"
#include "UndoStates.h"

namespace {

// A small image whose pixels all carry the mark k, with three masks whose
// contents depend on k, so every part of a state can be told apart.
std::unique_ptr<PixelBuffer> Marked(unsigned k, int w = 5, int h = 3)
{
    auto image = std::make_unique<PixelBuffer>(w, h, 32, true, true, true);
    image->Clean(k);
    image->GetSelectionMask()->SetRaw((int)k % w, 0, 1);
    image->GetSafetyMask()->SetRaw(0, (int)k % h, 1);
    image->GetUsedPixelMask()->SetRaw((int)(k + 1) % w, h - 1, 1);
    return image;
}

unsigned MarkOf(PixelBuffer* image) { return image ? image->Get(0, 0) : 0u; }

} // namespace

TEST(UndoStatesTest, EmptyHistoryOffersNothing)
{
    UndoStates states;
    auto image = Marked(1);
    bool sizeChanged = true;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(states.IsUndoPossible());
        EXPECT_FALSE(states.IsRedoPossible()); // the indices alone (-1 < 0) would say yes
        EXPECT_EQ(states.GetActualPicture(), nullptr);
        EXPECT_FALSE(states.StepForward(image.get(), sizeChanged));
        EXPECT_FALSE(sizeChanged);
        EXPECT_FALSE(states.StepBack(image.get(), sizeChanged));
        EXPECT_FALSE(states.JumpTo(image.get(), sizeChanged, 0));
        EXPECT_EQ(MarkOf(image.get()), 1u);
        states.SaveBufferToUndo(image.get());
        states.Reset(); // back to the state of construction
    }
    EXPECT_FALSE(states.SaveBufferToUndo(nullptr));
    EXPECT_EQ(states.GetActualIndex(), -1);
    EXPECT_EQ(states.GetNewestIndex(), 0);
}

TEST(UndoStatesTest, FirstStateAloneAllowsNeitherWay)
{
    UndoStates states;
    auto image = Marked(7);
    ASSERT_TRUE(states.SaveBufferToUndo(image.get()));
    EXPECT_EQ(states.GetActualIndex(), 0);
    EXPECT_EQ(states.GetNewestIndex(), 0);
    EXPECT_FALSE(states.IsUndoPossible());
    EXPECT_FALSE(states.IsRedoPossible());
    ASSERT_NE(states.GetActualPicture(), nullptr);
    EXPECT_NE(states.GetActualPicture(), image.get()); // a copy, not the image
    EXPECT_TRUE(states.GetActualPicture()->CompareBuffer(image.get(), true));
}

// Thirteen saves keep the last ten; the ring walks back to its oldest end and
// forward to its newest end, and stops at both.
TEST(UndoStatesTest, TenStatesAcrossBothEnds)
{
    UndoStates states;
    auto image = Marked(0);
    for (unsigned k = 1; k <= 13; ++k) {
        auto edit = Marked(k);
        image->CopyFrom(edit.get(), true, true, true);
        ASSERT_TRUE(states.SaveBufferToUndo(image.get()));
    }
    EXPECT_EQ(states.GetActualIndex(), 9);
    EXPECT_EQ(states.GetNewestIndex(), 9);
    for (int i = 0; i < UndoStates::Capacity; ++i)
        EXPECT_EQ(MarkOf(states.GetState(i)), 4u + i) << "state " << i;

    bool sizeChanged = true;
    for (unsigned expected = 12; expected >= 4; --expected) {
        ASSERT_TRUE(states.StepBack(image.get(), sizeChanged));
        EXPECT_FALSE(sizeChanged);
        auto model = Marked(expected);
        EXPECT_TRUE(image->CompareBuffer(model.get(), true)) << "after undo to " << expected;
        EXPECT_TRUE(states.IsRedoPossible());
    }
    EXPECT_FALSE(states.IsUndoPossible());
    EXPECT_FALSE(states.StepBack(image.get(), sizeChanged));
    EXPECT_EQ(MarkOf(image.get()), 4u);

    for (unsigned expected = 5; expected <= 13; ++expected) {
        ASSERT_TRUE(states.StepForward(image.get(), sizeChanged));
        auto model = Marked(expected);
        EXPECT_TRUE(image->CompareBuffer(model.get(), true)) << "after redo to " << expected;
    }
    EXPECT_FALSE(states.IsRedoPossible());
    EXPECT_FALSE(states.StepForward(image.get(), sizeChanged));
    EXPECT_EQ(MarkOf(image.get()), 13u);
}

TEST(UndoStatesTest, NewEditDropsTheRedoStates)
{
    UndoStates states;
    auto image = Marked(1);
    for (unsigned k = 1; k <= 5; ++k) {
        image->Clean(k);
        states.SaveBufferToUndo(image.get());
    }
    bool sizeChanged;
    states.StepBack(image.get(), sizeChanged);
    states.StepBack(image.get(), sizeChanged);
    ASSERT_EQ(states.GetActualIndex(), 2);
    PixelBuffer* redoBuffer = states.GetState(3);

    image->Clean(99);
    ASSERT_TRUE(states.SaveBufferToUndo(image.get()));
    EXPECT_EQ(states.GetActualIndex(), 3);
    EXPECT_EQ(states.GetNewestIndex(), 3);
    EXPECT_FALSE(states.IsRedoPossible());
    EXPECT_EQ(states.GetState(4), nullptr);
    EXPECT_EQ(MarkOf(states.GetState(3)), 99u);
    EXPECT_EQ(states.GetState(3), redoBuffer); // the overwritten redo state lent its buffer
    states.StepBack(image.get(), sizeChanged);
    EXPECT_EQ(MarkOf(image.get()), 3u);
}

// A full ring takes the new state into the buffer of the state it drops; the
// copy is complete (pixels, masks, active flags) although nothing is allocated.
TEST(UndoStatesTest, FullRingReusesTheOldestBuffer)
{
    UndoStates states;
    auto image = Marked(0);
    for (unsigned k = 0; k < UndoStates::Capacity; ++k) {
        image->Clean(k);
        states.SaveBufferToUndo(image.get());
    }
    PixelBuffer* oldest = states.GetState(0);
    auto edit = Marked(42);
    edit->SetSelectionMaskActive(true);
    edit->SetSafetyMaskActive(true);
    ASSERT_TRUE(states.SaveBufferToUndo(edit.get()));
    EXPECT_EQ(states.GetState(9), oldest);
    EXPECT_TRUE(oldest->CompareBuffer(edit.get(), true));
    EXPECT_TRUE(oldest->GetSelectionMaskActive());
    EXPECT_TRUE(oldest->GetSafetyMaskActive());
    EXPECT_EQ(MarkOf(states.GetState(0)), 1u);

    // A state of another size cannot borrow: it gets a buffer of its own.
    PixelBuffer* next = states.GetState(0);
    auto wide = Marked(43, 8, 2);
    ASSERT_TRUE(states.SaveBufferToUndo(wide.get()));
    EXPECT_TRUE(states.GetState(9)->CompareBuffer(wide.get(), true));
    EXPECT_EQ(states.GetState(9)->GetWidth(), 8);
    (void)next; // freed by the ring; ASan reports it if it were kept
}

// A restore copies pixels and mask contents into the same image object, takes
// the state's size when it differs, and leaves the image's active flags alone.
TEST(UndoStatesTest, RestoreKeepsTheImageObjectAndItsMaskFlags)
{
    UndoStates states;
    auto image = std::make_unique<PixelBuffer>(300, 200, 32, true, true, true);
    image->Clean(0x102030);
    image->SetSelectionMaskActive(true);
    image->GetSelectionMask()->Clean(1);
    states.SaveBufferToUndo(image.get());
    ASSERT_EQ(image->Rotate(90), 1);
    image->GetSelectionMask()->Clean(0);
    image->SetSelectionMaskActive(false);
    states.SaveBufferToUndo(image.get());
    ASSERT_EQ(image->GetWidth(), 200);

    PixelBuffer* before = image.get();
    bool sizeChanged = false;
    ASSERT_TRUE(states.StepBack(image.get(), sizeChanged));
    EXPECT_TRUE(sizeChanged);
    EXPECT_EQ(image.get(), before);
    EXPECT_EQ(image->GetWidth(), 300);
    EXPECT_EQ(image->GetHeight(), 200);
    EXPECT_EQ(image->Get(299, 199), 0x102030u);
    EXPECT_EQ(image->GetSelectionMask()->Get(150, 100), 1u); // contents restored
    EXPECT_FALSE(image->GetSelectionMaskActive());           // flag untouched
    EXPECT_TRUE(states.GetState(0)->GetSelectionMaskActive());

    ASSERT_TRUE(states.StepForward(image.get(), sizeChanged));
    EXPECT_TRUE(sizeChanged);
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetSelectionMask()->GetWidth(), 200);
    EXPECT_EQ(image->GetSelectionMask()->Get(10, 10), 0u);
}

TEST(UndoStatesTest, JumpKeepsLaterStatesForRedo)
{
    UndoStates states;
    auto image = Marked(1);
    for (unsigned k = 1; k <= 4; ++k) {
        image->Clean(k);
        states.SaveBufferToUndo(image.get());
    }
    bool sizeChanged = true;
    struct Case { int index; bool moves; };
    for (Case c : {Case{-1, false}, Case{4, false}, Case{10, false}}) {
        EXPECT_FALSE(states.JumpTo(image.get(), sizeChanged, c.index)) << c.index;
        EXPECT_FALSE(sizeChanged);
        EXPECT_EQ(states.GetActualIndex(), 3);
        EXPECT_EQ(MarkOf(image.get()), 4u);
    }
    ASSERT_TRUE(states.JumpTo(image.get(), sizeChanged, 0));
    EXPECT_EQ(MarkOf(image.get()), 1u);
    EXPECT_FALSE(states.IsUndoPossible());
    for (unsigned expected = 2; expected <= 4; ++expected) {
        ASSERT_TRUE(states.StepForward(image.get(), sizeChanged));
        EXPECT_EQ(MarkOf(image.get()), expected);
    }
    EXPECT_FALSE(states.JumpTo(nullptr, sizeChanged, 1));
}
