// The vector objects of a layer as a document holds them: the input is the
// control text of one layer structure. The objects read are then drawn by a
// view at two zoom factors, searched, moved and written again, as the view,
// the object model and a save would.
#include "FuzzSupport.h"
#include "GlobalStorage.h"
#include "GraphicObject.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectMain.h"
#include "RectRegion.h"
#include "TesselFileWriter.h"
#include "Zoom.h"

#include <QImage>

namespace {

// A view's renderer on a small off-screen image over a larger picture.
void Draw(GraphicObjectLayer& layer)
{
    GlobalStorage storage;
    GraphicObjectMain objects(&storage);
    storage.m_p_GraphicObjectMain = &objects;
    Zoom zoom(&storage);
    QImage target(48, 40, QImage::Format_RGB32);
    for (int factor : {1, 3}) {
        zoom.SetZoomFactor(factor);
        zoom.SetSourceLeftTop(factor == 1 ? 0 : 5, 0);
        zoom.SetDestinationImage(&target);
        zoom.SetDestinationArea(RectRegion(0, 0, 48, 40));
        zoom.SetMaximumPossibleDestinationArea(RectRegion(0, 0, 300, 200));
        for (int i = 0; i < layer.GetObjectCount(); i++)
            zoom.ZoomDrawSingleObject(layer.GetObject(i));
    }
    storage.m_p_GraphicObjectMain = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TesselFileWriter reader;
    if (reader.OpenForReadControlData(QByteArray(reinterpret_cast<const char*>(data), (qsizetype)size)) != 0)
        return 0;
    GraphicObjectLayer layer(QStringLiteral("Fuzz"));
    layer.LoadFile(&reader);
    Draw(layer);
    for (int i = 0; i < layer.GetObjectCount(); i++) {
        GraphicObject* object = layer.GetObject(i);
        object->SelectObject(true);
        RectRegion region = object->GetSize();
        bool valid = false;
        object->GetPixelAt(region.GetStartX(), region.GetStartY(), valid);
        layer.SearchObjectAt(region.GetStartX(), region.GetStartY(), nullptr);
    }
    RectRegion changed;
    layer.MoveSelectedObjects(3, -2, changed);
    bool valid = false;
    layer.GetPixelAt(1, 1, valid);

    TesselFileWriter writer;
    if (writer.OpenForWrite(FuzzSupport::ScratchDirectory() + "/out.tessel") == 0)
        layer.WriteFile(&writer, QStringLiteral("Layer"));
    // Never closed: nothing is packed, and the writer's directory goes with it.
    return 0;
}
