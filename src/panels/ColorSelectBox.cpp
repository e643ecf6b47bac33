#include "ColorSelectBox.h"

#include "TesselFileWriter.h"

ColorSelectBox::ColorSelectBox(QWidget* parent, GlobalStorage* storage)
    : QDialog(parent),
      m_p_GlobalStorage(storage)
{
    setWindowTitle(tr("Color Selection"));
}

int ColorSelectBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "ColorSelectBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int ColorSelectBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}
