// The vector objects of a layer as a document holds them: the input is the
// control text of one layer structure. The objects read are then moved,
// searched and written again, as the object model and a save would.
#include "FuzzSupport.h"
#include "GraphicObject.h"
#include "GraphicObjectLayer.h"
#include "RectRegion.h"
#include "TesselFileWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TesselFileWriter reader;
    if (reader.OpenForReadControlData(QByteArray(reinterpret_cast<const char*>(data), (qsizetype)size)) != 0)
        return 0;
    GraphicObjectLayer layer(QStringLiteral("Fuzz"));
    layer.LoadFile(&reader);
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
