#include "CorrectionBox.h"

#include "TesselFileWriter.h"

CorrectionBox::CorrectionBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("CorrectionBox");
    setWindowTitle(tr("Color Correction"));
}

int CorrectionBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "CorrectionBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int CorrectionBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}
