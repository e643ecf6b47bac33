#include "MotiveBox.h"

#include "GlobalStorage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "PixelBuffer.h"
#include "TesselFileWriter.h"

MotiveBox::MotiveBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("MotiveBox");
    setWindowTitle(tr("Motive"));
    if (storage && storage->m_p_GraphicObjectMain) {
        m_p_MotiveLayer = storage->m_p_GraphicObjectMain->CreateLayer("MotiveLayer");
        m_p_MotiveLayer->SetVisible(false);
    }
}

int MotiveBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "MotiveBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int MotiveBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}

void MotiveBox::AddImageToWorkArea(PixelBuffer* image, int, int)
{
    delete image;
}
