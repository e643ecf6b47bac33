/*
 * Walks the layer's objects by index and collects the size region of each ellipse, skipping null
 * entries and every other object type.
 */
#include "RedEyeMarks.h"

#include "GraphicObject.h"
#include "GraphicObjectLayer.h"

std::vector<RectRegion> RedEyeMarks::GetEyeRegions(GraphicObjectLayer* layer)
{
    std::vector<RectRegion> regions;
    if (!layer)
        return regions;
    for (int i = 0; i < layer->GetObjectCount(); i++) {
        GraphicObject* object = layer->GetObject(i);
        if (object && object->GetObjectType() == GraphicObjectTypeEllipse)
            regions.push_back(object->GetSize());
    }
    return regions;
}
