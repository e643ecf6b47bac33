#include "ManipulationBox.h"


ManipulationBox::ManipulationBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("ManipulationBox");
    setWindowTitle(tr("Image Size Manipulation"));
}
