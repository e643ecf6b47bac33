#ifndef TESSEL_GRAPHICOBJECTLAYER_H
#define TESSEL_GRAPHICOBJECTLAYER_H

#include "GraphicObjectList.h"
#include "MotivePixelSource.h"

#include <QString>

class TesselFileWriter;

// A named, owning collection of objects; its order is the drawing order and
// the search order (index 0 beneath, found first).
class GraphicObjectLayer : public MotivePixelSource
{
public:
    explicit GraphicObjectLayer(QString name);
    ~GraphicObjectLayer() override;
    GraphicObjectLayer(const GraphicObjectLayer&) = delete;
    GraphicObjectLayer& operator=(const GraphicObjectLayer&) = delete;

    void AddObject(GraphicObject* object);
    int GetObjectCount() const;
    GraphicObject* GetObject(int i) const;
    void DeleteObject(GraphicObject* object);
    void DeleteAllObjects();
    void RemoveObject(GraphicObject* object);
    void SetObjectOrderBottom(GraphicObject* object);
    void SetObjectOrderTop(GraphicObject* object);

    bool IsVisible() const { return m_i_Visible != 0; }
    void SetVisible(bool visible) { m_i_Visible = visible ? 1 : 0; }
    QString GetName() const { return m_qs_Name; }

    // The object under (x, y); with after given, the next one past it, wrapping round.
    GraphicObject* SearchObjectAt(float x, float y, GraphicObject* after);
    int GetNumberOfSelectedObjects(GraphicObject*& first);
    GraphicObject* GetNextSelectedObject(GraphicObject* object);
    GraphicObject* GetLastSelectedObject();
    void MoveSelectedObjects(int dx, int dy, RectRegion& changed);
    // The pixel of the first image object covering (x, y), visible or not.
    Pixel GetPixelAt(int x, int y, bool& valid) override;

    // 0, or -1 when anything of it, an image object's pixels say, could not
    // be written.
    int WriteFile(TesselFileWriter* writer, QString name);
    // Appends the objects read; kinds the layer does not rebuild are skipped.
    int LoadFile(TesselFileWriter* writer);

private:
    int m_i_Visible = 1;
    GraphicObjectList* m_p_ObjectList;
    QString m_qs_Name;
};

#endif
