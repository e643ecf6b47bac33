#include "GraphikBox.h"

#include "TesselFileWriter.h"

GraphikBox::GraphikBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("GraphikBox");
    setWindowTitle(tr("Draw Graphic"));
}

int GraphikBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "GraphikBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int GraphikBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}
