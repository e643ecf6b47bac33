#include "TestObjectBox.h"


TestObjectBox::TestObjectBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    setWindowTitle("TestObjectBox");
}
