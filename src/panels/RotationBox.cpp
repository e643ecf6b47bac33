#include "RotationBox.h"

#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "PixelBuffer.h"
#include "TesselFileWriter.h"

RotationBox::RotationBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("RotationBox");
    setWindowTitle(tr("Rotation"));
}

int RotationBox::WriteFile(TesselFileWriter* writer, QString name)
{
    if (writer->StartStructure(name, "RotationBox") != 0)
        return -1;
    return writer->FinishStructure();
}

int RotationBox::LoadFile(TesselFileWriter* writer)
{
    writer->SkipStructure();
    return 0;
}

void RotationBox::RotateFixedAngle(int degrees)
{
    if (!m_p_GlobalStorage)
        return;
    PixelBuffer* image = m_p_GlobalStorage->m_p_PixelBuffer;
    if (!image || image->Rotate(degrees) == 0)
        return;
    ImageFrame* view = m_p_GlobalStorage->m_p_ImageFrame;
    if (degrees != 180)
        view->ChangeImageDimensions();
    view->RedrawAll(true);
    m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
}
