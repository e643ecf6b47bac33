#include "BlendBox.h"

#include "TesselFileWriter.h"

BlendBox::BlendBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("BlendBox");
    setWindowTitle(tr("Color Blend"));
}

int BlendBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "BlendBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int BlendBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}

void BlendBox::DoActivate()
{
}
