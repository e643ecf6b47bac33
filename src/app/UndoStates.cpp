/*
 * A fixed array of ten image pointers, oldest first, holds the undo history together with a
 * current index and a newest index. A save drops the redo states and shifts out the oldest state
 * when the array is full. It then copies the image into a reused buffer of matching layout, or
 * makes a fresh copy, and gives up the oldest states while memory runs short. Steps and jumps move
 * the current index and copy that state back into the caller's image in place.
 */
#include "UndoStates.h"

#include <cstdio>
#include <memory>

#include "PixelBuffer.h"

namespace {

// True when a buffer can take the image by plain copies: same size and depth,
// and the same masks of the same kind all the way down.
bool SameLayout(PixelBuffer* a, PixelBuffer* b)
{
    // Two nulls match, since neither buffer has that mask; a null beside a mask does not.
    if (!a || !b)
        return a == b;
    // An invalid buffer never matches, so CopyInto makes a fresh copy for it.
    if (!a->IsValid() || !b->IsValid() || !a->HasEqualSize(b) || a->GetDepth() != b->GetDepth())
        return false;
    return SameLayout(a->GetSelectionMask(), b->GetSelectionMask()) &&
           SameLayout(a->GetSafetyMask(), b->GetSafetyMask()) &&
           SameLayout(a->GetUsedPixelMask(), b->GetUsedPixelMask());
}

// The active flags travel with a deep copy; a reused buffer takes them over here.
void CopyActiveFlags(PixelBuffer* target, PixelBuffer* source)
{
    if (!target || !source)
        return;
    target->SetSelectionMaskActive(source->GetSelectionMaskActive());
    target->SetSafetyMaskActive(source->GetSafetyMaskActive());
    CopyActiveFlags(target->GetSelectionMask(), source->GetSelectionMask());
    CopyActiveFlags(target->GetSafetyMask(), source->GetSafetyMask());
    CopyActiveFlags(target->GetUsedPixelMask(), source->GetUsedPixelMask());
}

} // namespace

// A current index of -1 with newest 0 is the empty history: slot 0 holds nothing.
UndoStates::UndoStates() : m_i_ActualImageIndex(-1), m_i_ImagesFilled(0), m_b_MemoryReported(false)
{
    for (PixelBuffer*& state : m_p_States)
        state = nullptr;
}

UndoStates::~UndoStates()
{
    for (PixelBuffer* state : m_p_States)
        delete state;
}

void UndoStates::Reset()
{
    for (PixelBuffer*& state : m_p_States) {
        delete state;
        state = nullptr;
    }
    m_i_ActualImageIndex = -1;
    m_i_ImagesFilled = 0;
}

void UndoStates::DropOldest()
{
    delete m_p_States[0];
    for (int i = 1; i < Capacity; ++i)
        m_p_States[i - 1] = m_p_States[i];
    m_p_States[Capacity - 1] = nullptr;
    // Both indices drop by one, so they still name the same states; the current index can reach
    // -1.
    --m_i_ActualImageIndex;
    --m_i_ImagesFilled;
}

PixelBuffer* UndoStates::CopyInto(PixelBuffer* reuse, PixelBuffer* image)
{
    if (reuse && SameLayout(reuse, image)) {
        reuse->CopyFrom(image, true, true, true);
        CopyActiveFlags(reuse, image);
        return reuse;
    }
    // A buffer of another layout is not kept; on failure the unique_ptr frees the partial copy.
    delete reuse;
    auto copy = std::make_unique<PixelBuffer>(image);
    // An invalid image gives an invalid copy, and that copy is kept.
    if (!copy->IsValid() && image->IsValid())
        return nullptr; // the memory ran out part way
    return copy.release();
}

bool UndoStates::SaveBufferToUndo(PixelBuffer* image)
{
    if (!image)
        return false;
    PixelBuffer* reuse = nullptr;
    // The redo states go; the one the new state lands on lends its buffer.
    for (int i = m_i_ImagesFilled; i > m_i_ActualImageIndex && i >= 0; --i) {
        if (i == m_i_ActualImageIndex + 1)
            reuse = m_p_States[i];
        else
            delete m_p_States[i];
        m_p_States[i] = nullptr;
    }
    m_i_ImagesFilled = m_i_ActualImageIndex;
    // Example: current 9 in a full ring; slot 0 is reused, the rest shift down, both indices
    // become 8, and the new copy lands in slot 9.
    if (m_i_ActualImageIndex + 1 >= Capacity) {
        reuse = m_p_States[0]; // a full ring has no redo state to lend
        for (int i = 1; i < Capacity; ++i)
            m_p_States[i - 1] = m_p_States[i];
        m_p_States[Capacity - 1] = nullptr;
        m_i_ActualImageIndex = m_i_ImagesFilled = Capacity - 2;
    }
    PixelBuffer* copy = CopyInto(reuse, image);
    // Out of memory: older states give way before this change is lost.
    while (!copy && m_i_ActualImageIndex >= 0) {
        DropOldest();
        copy = CopyInto(nullptr, image);
    }
    if (!copy) {
        // Only the first failure in this object's life prints; Reset does not clear the flag.
        if (!m_b_MemoryReported)
            std::fprintf(stderr, "Undo: not enough memory to keep a copy of the image\n");
        m_b_MemoryReported = true;
        m_i_ActualImageIndex = -1;
        m_i_ImagesFilled = 0;
        return false;
    }
    // The new state lands just above the old current one and becomes the newest.
    ++m_i_ActualImageIndex;
    m_p_States[m_i_ActualImageIndex] = copy;
    m_i_ImagesFilled = m_i_ActualImageIndex;
    return true;
}

bool UndoStates::IsUndoPossible() const
{
    // Slot 0 is the oldest state, so undo needs the current index to be at least 1.
    return m_i_ActualImageIndex > 0;
}

bool UndoStates::IsRedoPossible() const
{
    // The state above must exist: before the first save the indices alone would say yes.
    return m_i_ActualImageIndex < m_i_ImagesFilled && m_i_ActualImageIndex + 1 < Capacity &&
           m_p_States[m_i_ActualImageIndex + 1] != nullptr;
}

PixelBuffer* UndoStates::GetActualPicture() const
{
    return GetState(m_i_ActualImageIndex);
}

PixelBuffer* UndoStates::GetState(int index) const
{
    // An index out of range gives null instead of reading outside the array.
    return index >= 0 && index < Capacity ? m_p_States[index] : nullptr;
}

bool UndoStates::StepBack(PixelBuffer* image, bool& sizeChanged)
{
    sizeChanged = false;
    if (!image || !IsUndoPossible())
        return false;
    // The index moves first, so the state copied in is the one below the old position.
    --m_i_ActualImageIndex;
    RestoreFrom(image, m_p_States[m_i_ActualImageIndex], sizeChanged);
    return true;
}

bool UndoStates::StepForward(PixelBuffer* image, bool& sizeChanged)
{
    sizeChanged = false;
    if (!image || !IsRedoPossible())
        return false;
    ++m_i_ActualImageIndex;
    RestoreFrom(image, m_p_States[m_i_ActualImageIndex], sizeChanged);
    return true;
}

bool UndoStates::JumpTo(PixelBuffer* image, bool& sizeChanged, int index)
{
    sizeChanged = false;
    // Any index up to the newest whose slot holds a state is accepted, including the current one,
    // which is then copied in again.
    if (!image || index < 0 || index > m_i_ImagesFilled || !GetState(index))
        return false;
    m_i_ActualImageIndex = index;
    RestoreFrom(image, m_p_States[index], sizeChanged);
    return true;
}

void UndoStates::RestoreFrom(PixelBuffer* target, PixelBuffer* source, bool& sizeChanged)
{
    sizeChanged = false;
    if (!target || !source)
        return;
    // The image is resized only when the width or height differs; the pixels are copied in either
    // case.
    if (!target->HasEqualSize(source)) {
        target->ResizeInternalTo(source->GetWidth(), source->GetHeight());
        sizeChanged = true;
    }
    target->CopyFrom(source, true, true, true);
}

void UndoStates::print() const
{
    std::fprintf(stderr, "Undo m_i_ActualImageIndex=%d, m_i_ImagesFilled=%d\n", m_i_ActualImageIndex, m_i_ImagesFilled);
    // Each slot from 0 to the newest is printed with its pointer in hex.
    for (int i = 0; i <= m_i_ImagesFilled && i < Capacity; ++i)
        std::fprintf(stderr, "%d = %lx\n", i, (unsigned long)(size_t)m_p_States[i]);
}
