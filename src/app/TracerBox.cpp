#include "TracerBox.h"

TracerBox::TracerBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    setWindowTitle("TracerBox");
}
