#include "MaskBox.h"


MaskBox::MaskBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("MaskBox");
    setWindowTitle(tr("Masks"));
}
