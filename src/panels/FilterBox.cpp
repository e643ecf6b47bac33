#include "FilterBox.h"

#include "TesselFileWriter.h"

FilterBox::FilterBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("FilterBox");
    setWindowTitle(tr("Filter"));
}

int FilterBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "FilterBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int FilterBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}
