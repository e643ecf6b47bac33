#include "EffectBox.h"

#include "TesselFileWriter.h"

EffectBox::EffectBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0),
      m_p_MainFrame(window)
{
    LoadPosition("EffectBox");
    setWindowTitle(tr("Effect"));
}

int EffectBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "EffectBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int EffectBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}
