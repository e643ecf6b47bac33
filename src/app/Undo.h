#ifndef TESSEL_UNDO_H
#define TESSEL_UNDO_H

#include "StandardDialog.h"

class PixelBuffer;

// The window's undo history: up to ten full copies of the image, the
// current one among them. Restoring copies a state into the window's image
// object in place, so every holder of that pointer sees the change.
class Undo : public StandardDialog
{
    Q_OBJECT
public:
    static constexpr int MaximumStates = 10;

    Undo(QWidget* parent, GlobalStorage* storage);
    ~Undo() override;

    void SaveBufferToUndo(PixelBuffer* image);
    void DoUndo(PixelBuffer*& image, bool& sizeChanged);
    void DoRedo(PixelBuffer*& image, bool& sizeChanged);
    void DoUndo(PixelBuffer*& image, bool& sizeChanged, int index);
    bool IsUndoPossible() const;
    bool IsRedoPossible() const;
    // The current state itself; the history keeps it.
    PixelBuffer* GetActualPicture() const;
    void RestoreFrom(PixelBuffer* target, PixelBuffer* source, bool& sizeChanged);
    void ShowSelectionBox();
    void Reset();

    int GetActualImageIndex() const { return m_i_ActualImageIndex; }
    int GetImagesFilled() const { return m_i_ImagesFilled; }

signals:
    void IconSelected(int index);

public slots:
    void BoxIconSelected(int index);

private:
    PixelBuffer* m_p_States[MaximumStates];
    int m_i_ActualImageIndex;
    int m_i_ImagesFilled;
};

#endif
