#ifndef TESSEL_FIGURECONSTRUCTION_H
#define TESSEL_FIGURECONSTRUCTION_H

#include <QList>
#include <QString>

#include <memory>

#include "RectRegion.h"

class GraphicObject;
class GraphicObjectLayer;
class GraphicObjectLine;
class GraphicObjectMultipoint;
class GraphicObjectPoint;
class GraphicObjectSpline;
class TesselFileWriter;

// Polygons and splines built point by point on an object layer: the points
// being entered or edited, one line leaving each, a rubber band from the
// last point to the pointer, a spline preview through the points, and the
// figures stored from them. The layer owns every object; the lists only
// name them, and each object leaves the layer before it is deleted. Without
// a layer nothing is built.
class FigureConstruction
{
public:
    // What a press did to the points.
    enum Press
    {
        Ignored = 0,
        Added = 1,
        // A second press on the last point entered: the points are complete.
        Closed = 2
    };
    static constexpr unsigned EditedColor = 0x777777;

    // Puts the rubber band and the spline preview, both hidden, on the layer.
    explicit FigureConstruction(GraphicObjectLayer* layer);
    FigureConstruction(const FigureConstruction&) = delete;
    FigureConstruction& operator=(const FigureConstruction&) = delete;

    GraphicObjectLayer* GetLayer() const { return m_p_Layer; }
    const QList<GraphicObjectPoint*>& GetPoints() const { return m_l_Points; }
    const QList<GraphicObjectLine*>& GetLines() const { return m_l_Lines; }
    const QList<GraphicObjectMultipoint*>& GetFigures() const { return m_l_Figures; }
    GraphicObjectMultipoint* GetEditedFigure() const { return m_p_EditedFigure; }
    void SetEditedFigure(GraphicObjectMultipoint* figure) { m_p_EditedFigure = figure; }
    GraphicObjectLine* GetRubberBand() const { return m_p_RubberBand; }
    GraphicObjectSpline* GetSplinePreview() const { return m_p_SplinePreview; }
    int GetInsertIndex() const { return m_i_InsertIndex; }
    void SetInsertIndex(int index) { m_i_InsertIndex = index; }
    bool IsFigure(GraphicObject* object) const;

    // A press at (x, y) while points are entered at the end or, inserting,
    // after the insertion index. The region is what changed.
    Press PressAt(float x, float y, bool inserting, RectRegion& region);
    // The rubber band follows the pointer from the last point; the region
    // is what changed.
    RectRegion HoverAt(float x, float y);
    // The two lines at a moved point follow it; false for an object that is
    // not one of the points.
    bool FollowPoint(GraphicObject* object, RectRegion& region);
    // Points are inserted after the selected point; false when the object
    // is not a point with a line leaving it.
    bool StartInsertion(GraphicObject* selected);
    // The rubber band hidden and tied to no point.
    void DropRubberBand();
    // The rubber band shown off the image, for the insertion to place.
    void ShowRubberBandForInsertion();

    // Deletes the points and their lines.
    void DeletePoints();
    // Stores two or more points as a figure: the edited one when its kind
    // is the one asked for, else a new one in place of the edited one.
    void StoreFigure(bool spline, bool closed);
    // The figure opened for editing goes back as it was, selectable again.
    void ReleaseEditedFigure();
    // Makes the figure's points the points, one line per point, and greys
    // the figure out; false when the figure has no points.
    bool OpenFigure(GraphicObjectMultipoint* figure);
    // Deletes the figure when it is one of the figures; another object only
    // leaves the layer.
    void RemoveObject(GraphicObject* object);
    void DeleteAllFigures();
    // Takes a figure read from a document; without a layer it is dropped.
    void AddFigure(std::unique_ptr<GraphicObjectMultipoint> figure);
    // Deletes the selected figures and the selected points, joining the
    // lines round each point, while more than two points remain.
    void DeleteSelected();

    // The line before the last always shows, the last (back to the first
    // point) as asked.
    void SetLastLinesVisible(bool last);
    // The spline preview through the points, or hidden; the region is what
    // it covers.
    RectRegion UpdateSplinePreview(bool spline, bool closed);

    // The figures as the structure "PolygonList"; -1 when one could not be written.
    int WriteFigures(TesselFileWriter* writer, const QString& key) const;

private:
    GraphicObjectPoint* NewPoint(int index, float x, float y);
    GraphicObjectLine* NewLine(int index, float x1, float y1, float x2, float y2);
    void DeleteLayerObject(GraphicObject* object);

    GraphicObjectLayer* m_p_Layer;
    QList<GraphicObjectPoint*> m_l_Points;
    QList<GraphicObjectLine*> m_l_Lines;
    QList<GraphicObjectMultipoint*> m_l_Figures;
    GraphicObjectPoint* m_p_RubberOrigin = nullptr;
    GraphicObjectLine* m_p_RubberBand = nullptr;
    GraphicObjectMultipoint* m_p_EditedFigure = nullptr;
    GraphicObjectSpline* m_p_SplinePreview = nullptr;
    int m_i_InsertIndex = -1;
};

#endif
