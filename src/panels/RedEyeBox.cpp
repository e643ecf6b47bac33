#include "RedEyeBox.h"

#include "TesselFileWriter.h"

RedEyeBox::RedEyeBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("RedExeBox");
    setWindowTitle(tr("Red Eye Reduction"));
}

int RedEyeBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "RedEyeBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int RedEyeBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}

void RedEyeBox::DoActivate()
{
}
