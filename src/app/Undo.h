#ifndef TESSEL_UNDO_H
#define TESSEL_UNDO_H

#include "StandardDialog.h"
#include "UndoStates.h"

class GlobalStorage;
class PixelBuffer;
class ScrollIconBox;

// The undo history of one main window: up to ten full copies of its image
// and the dialog "Undo Buffers", which shows them as numbered thumbnails;
// a double click on one asks the window to jump there. Restoring copies a
// state into the window's image object in place, so every holder of that
// pointer sees the change.
class Undo : public StandardDialog
{
    Q_OBJECT

public:
    static constexpr int MaximumStates = UndoStates::Capacity;

    Undo(QWidget* parent, GlobalStorage* storage);
    ~Undo() override;

    void SaveBufferToUndo(PixelBuffer* image);
    void DoUndo(PixelBuffer*& image, bool& sizeChanged);
    void DoRedo(PixelBuffer*& image, bool& sizeChanged);
    void DoUndo(PixelBuffer*& image, bool& sizeChanged, int index);
    bool IsUndoPossible() const;
    bool IsRedoPossible() const;
    // The current state itself; the history keeps owning it.
    PixelBuffer* GetActualPicture() const;
    void RestoreFrom(PixelBuffer* target, PixelBuffer* source, bool& sizeChanged);
    void TransferIcons();
    void SetActiveIcon();
    void ShowSelectionBox();
    void Reset();
    void print();

    int GetActualImageIndex() const { return m_o_States.GetActualIndex(); }
    int GetImagesFilled() const { return m_o_States.GetNewestIndex(); }
    const UndoStates& GetStates() const { return m_o_States; }
    ScrollIconBox* GetIconBox() const { return m_p_IconBox; }

public slots:
    void BoxIconSelected(int index);

signals:
    void IconSelected(int index);

private:
    UndoStates m_o_States;
    ScrollIconBox* m_p_IconBox;
    QWidget* m_p_Parent;
};

#endif
