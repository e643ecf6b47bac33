#include "Undo.h"

#include "PixelBuffer.h"

Undo::Undo(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0),
      m_i_ActualImageIndex(-1),
      m_i_ImagesFilled(0)
{
    for (PixelBuffer*& state : m_p_States)
        state = nullptr;
    LoadPosition("Undo");
    setWindowTitle(tr("Undo Buffers"));
}

Undo::~Undo()
{
    Reset();
}

void Undo::Reset()
{
    for (PixelBuffer*& state : m_p_States) {
        delete state;
        state = nullptr;
    }
    m_i_ActualImageIndex = -1;
    m_i_ImagesFilled = 0;
}

void Undo::SaveBufferToUndo(PixelBuffer* image)
{
    if (!image)
        return;
    PixelBuffer* copy = new PixelBuffer(image);
    if (!copy->IsValid()) {
        // Too big to keep another copy: the history stays as it was.
        delete copy;
        return;
    }
    // A new state ends the redo states after the current one.
    for (int i = m_i_ActualImageIndex + 1; i < MaximumStates; ++i) {
        delete m_p_States[i];
        m_p_States[i] = nullptr;
    }
    if (m_i_ActualImageIndex + 1 >= MaximumStates) {
        delete m_p_States[0];
        for (int i = 1; i < MaximumStates; ++i)
            m_p_States[i - 1] = m_p_States[i];
        m_p_States[MaximumStates - 1] = nullptr;
        m_i_ActualImageIndex = MaximumStates - 2;
    }
    ++m_i_ActualImageIndex;
    m_p_States[m_i_ActualImageIndex] = copy;
    m_i_ImagesFilled = m_i_ActualImageIndex;
}

bool Undo::IsUndoPossible() const
{
    return m_i_ActualImageIndex > 0;
}

bool Undo::IsRedoPossible() const
{
    // A state must exist after the current one (not the case before the first save).
    return m_i_ActualImageIndex < m_i_ImagesFilled && m_i_ActualImageIndex + 1 < MaximumStates
           && m_p_States[m_i_ActualImageIndex + 1] != nullptr;
}

PixelBuffer* Undo::GetActualPicture() const
{
    if (m_i_ActualImageIndex < 0)
        return nullptr;
    return m_p_States[m_i_ActualImageIndex];
}

void Undo::DoUndo(PixelBuffer*& image, bool& sizeChanged)
{
    sizeChanged = false;
    if (!IsUndoPossible())
        return;
    --m_i_ActualImageIndex;
    RestoreFrom(image, m_p_States[m_i_ActualImageIndex], sizeChanged);
}

void Undo::DoRedo(PixelBuffer*& image, bool& sizeChanged)
{
    sizeChanged = false;
    if (!IsRedoPossible())
        return;
    ++m_i_ActualImageIndex;
    RestoreFrom(image, m_p_States[m_i_ActualImageIndex], sizeChanged);
}

void Undo::DoUndo(PixelBuffer*& image, bool& sizeChanged, int index)
{
    sizeChanged = false;
    if (index < 0 || index > m_i_ImagesFilled || !m_p_States[index])
        return;
    m_i_ActualImageIndex = index;
    RestoreFrom(image, m_p_States[index], sizeChanged);
}

void Undo::RestoreFrom(PixelBuffer* target, PixelBuffer* source, bool& sizeChanged)
{
    if (!target || !source)
        return;
    if (!target->HasEqualSize(source) || target->GetDepth() != source->GetDepth()) {
        target->ResizeInternalTo(source->GetWidth(), source->GetHeight());
        sizeChanged = true;
    }
    target->CopyFrom(source, true, true, true);
}

void Undo::ShowSelectionBox()
{
    show();
}

void Undo::BoxIconSelected(int index)
{
    emit IconSelected(index);
}
