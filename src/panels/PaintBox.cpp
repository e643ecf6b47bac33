#include "PaintBox.h"

#include "TesselFileWriter.h"

PaintBox::PaintBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("PaintBox");
    setWindowTitle(tr("Paint"));
}

int PaintBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "PaintBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int PaintBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}
