#include "ZoomBox.h"


ZoomBox::ZoomBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("ZoomBox");
    setWindowTitle(tr("Image Zooming"));
}

void ZoomBox::ZoomInOneStep()
{
}

void ZoomBox::ZoomOutOneStep()
{
}
