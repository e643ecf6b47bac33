/*
 * A dialog that puts an icon box in front of UndoStates. Each save, step or jump goes to the
 * states object, and then the box is brought in line: TransferIcons rebuilds every thumbnail after
 * a save, and SetActiveIcon marks the current one after a move. A double click in the box comes
 * out again as IconSelected, for the owner to pass on to the indexed DoUndo.
 */
#include "Undo.h"

#include <QVBoxLayout>

#include "PixelBuffer.h"
#include "ScrollIconBox.h"

Undo::Undo(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0), m_p_IconBox(nullptr), m_p_Parent(parent)
{
    LoadPosition("Undo");
    setWindowTitle(tr("Undo Buffers"));
    QVBoxLayout* layout = new QVBoxLayout(GetContentWidget());
    layout->setContentsMargins(1, 1, 1, 1);
    m_p_IconBox = new ScrollIconBox(GetContentWidget(), 1);
    layout->addWidget(m_p_IconBox);
    connect(m_p_IconBox, &ScrollIconBox::IconSelected, this, &Undo::BoxIconSelected);
}

Undo::~Undo() = default;

void Undo::SaveBufferToUndo(PixelBuffer* image)
{
    if (!image)
        return;
    // The result is not used: the icons are rebuilt either way, so the box shows whatever the
    // history holds afterwards.
    m_o_States.SaveBufferToUndo(image);
    TransferIcons();
}

void Undo::DoUndo(PixelBuffer*& image, bool& sizeChanged)
{
    m_o_States.StepBack(image, sizeChanged);
    SetActiveIcon();
}

void Undo::DoRedo(PixelBuffer*& image, bool& sizeChanged)
{
    m_o_States.StepForward(image, sizeChanged);
    SetActiveIcon();
}

void Undo::DoUndo(PixelBuffer*& image, bool& sizeChanged, int index)
{
    // When the jump is refused, the marked icon stays where it was.
    if (m_o_States.JumpTo(image, sizeChanged, index))
        SetActiveIcon();
}

bool Undo::IsUndoPossible() const
{
    return m_o_States.IsUndoPossible();
}

bool Undo::IsRedoPossible() const
{
    return m_o_States.IsRedoPossible();
}

PixelBuffer* Undo::GetActualPicture() const
{
    return m_o_States.GetActualPicture();
}

void Undo::RestoreFrom(PixelBuffer* target, PixelBuffer* source, bool& sizeChanged)
{
    UndoStates::RestoreFrom(target, source, sizeChanged);
}

void Undo::TransferIcons()
{
    m_p_IconBox->DeleteAllImages();
    // The slots from 0 to the newest index are shown, each labelled with its index; an empty slot
    // adds no icon.
    for (int i = 0; i <= m_o_States.GetNewestIndex(); ++i)
        if (PixelBuffer* state = m_o_States.GetState(i))
            m_p_IconBox->AddImage(state, QString::asprintf("%d", i));
    SetActiveIcon();
}

void Undo::SetActiveIcon()
{
    if (m_o_States.GetNewestIndex() >= 0)
        m_p_IconBox->SetSelected(m_o_States.GetActualIndex());
}

void Undo::BoxIconSelected(int index)
{
    emit IconSelected(index);
}

void Undo::ShowSelectionBox()
{
    show();
}

void Undo::Reset()
{
    m_o_States.Reset();
    // The dialog stays open but empty; the next save fills it again.
    m_p_IconBox->DeleteAllImages();
}

void Undo::print()
{
    m_o_States.print();
}
