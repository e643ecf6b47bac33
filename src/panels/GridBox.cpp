#include "GridBox.h"

#include "TesselFileWriter.h"

GridBox::GridBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("GridBox");
    setWindowTitle(tr("Image Grid"));
}

int GridBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "GridBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int GridBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}
