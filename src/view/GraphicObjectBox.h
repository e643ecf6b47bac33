#ifndef TESSEL_GRAPHICOBJECTBOX_H
#define TESSEL_GRAPHICOBJECTBOX_H

#include "GraphicObject.h"

// A figure held by the box between two opposite corners; the kinds differ
// only in their type and name.
class GraphicObjectBox : public GraphicObject
{
public:
    void MoveTo(float x, float y) override;
    void MoveOffset(float dx, float dy) override;
    RectRegion GetSize() override;
    void SetSize(RectRegion region) override;
    QString GetObjectTypeString() override;

protected:
    GraphicObjectBox(int type, const char* name, float x1, float y1, float x2, float y2);
    // The kind is fixed by the class, whatever the document says.
    GraphicObjectBox(int type, const char* name, TesselFileWriter* writer);

private:
    const char* m_s_Name;
};

#endif
