#ifndef TESSEL_UNDOSTATES_H
#define TESSEL_UNDOSTATES_H

class PixelBuffer;

// The ring of saved images behind the undo history: up to ten full copies,
// oldest first, with the current position among them. States above the
// current one are the redo states. The images are owned here.
//
// A new state reuses the buffer of the state it pushes out (the oldest one
// of a full ring, or the redo state it overwrites) whenever that buffer has
// the image's layout, so a steady run of edits copies pixels into memory that
// is already there instead of allocating a fresh block each time.
class UndoStates
{
public:
    static constexpr int Capacity = 10;

    UndoStates();
    ~UndoStates();
    UndoStates(const UndoStates&) = delete;
    UndoStates& operator=(const UndoStates&) = delete;

    // A deep copy of the image (pixels, masks and their active flags) becomes
    // the newest and current state; the redo states are dropped. Returns
    // false when nothing was recorded (no image, or no memory for the copy
    // even after giving up the oldest states).
    bool SaveBufferToUndo(PixelBuffer* image);

    // Each moves the current position and copies that state into the image
    // in place; false when nothing moved. sizeChanged reports whether the
    // image's width or height changed, and is false whenever nothing moved.
    bool StepBack(PixelBuffer* image, bool& sizeChanged);
    bool StepForward(PixelBuffer* image, bool& sizeChanged);
    bool JumpTo(PixelBuffer* image, bool& sizeChanged, int index);

    bool IsUndoPossible() const;
    bool IsRedoPossible() const;
    // The current state itself, still owned here; null while empty.
    PixelBuffer* GetActualPicture() const;
    PixelBuffer* GetState(int index) const;
    int GetActualIndex() const { return m_i_ActualImageIndex; }
    int GetNewestIndex() const { return m_i_ImagesFilled; }

    // Deletes every state and starts again as at construction.
    void Reset();
    void print() const;

    // Copies a state into the image: pixels and all three masks; the image
    // is first given the state's size when it differs. The masks' active
    // flags of the image stay as they are.
    static void RestoreFrom(PixelBuffer* target, PixelBuffer* source, bool& sizeChanged);

private:
    void DropOldest();
    PixelBuffer* CopyInto(PixelBuffer* reuse, PixelBuffer* image);

    PixelBuffer* m_p_States[Capacity];
    int m_i_ActualImageIndex;
    int m_i_ImagesFilled;
    bool m_b_MemoryReported;
};

#endif
