#ifndef TESSEL_GRAPHIKBOX_H
#define TESSEL_GRAPHIKBOX_H

#include "StandardDialog.h"

#include <memory>

#include "DocumentSection.h"
#include "PainterBrush.h"
#include "Pixel.h"
#include "RectRegion.h"
#include "SectionTable.h"
#include "Tracer.h"

class BufferPainter;
class FigureConstruction;
class GlobalStorage;
class GraphicObjectLayer;
struct GraphicObjectMainEvent;
class GraphicObjectMultipoint;
class MainFrame;
class PixelBuffer;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QShowEvent;
class QUColorOrPattern;
class QUIconButton;
class QULabelSlider;
class TesselFileWriter;

// The panel's settings, as documents keep them.
struct GraphikBoxState
{
    int m_i_LineWidth = 1;
    bool m_b_DrawInner = false;
    bool m_b_TransparencyOn = false;
    int m_i_TransparencyFactor = 50;
};

// Draws points, lines, rectangles, squares, ellipses, circles and free-hand
// figures into the image (or a mask) with one mouse gesture each, and builds
// polygons and splines point by point on its own object layer, painting
// them into the image on request.
class GraphikBox : public StandardDialog, public DocumentSection, public Tracer
{
    Q_OBJECT
public:
    enum GraphikMode
    {
        NoTool = 0,
        Point = 1,
        Line = 2,
        Rectangle = 3,
        Quadrat = 4,
        Ellipse = 5,
        Circle = 6,
        FreeHand = 7,
        Construct = 8
    };
    enum ConstructState
    {
        Idle = 0,
        Entering = 1,
        Editing = 2,
        Inserting = 3
    };
    static constexpr int NumberOfTools = 8;
    // Control ranges; values read from documents are held to them as well.
    static constexpr int WidthMin = 0, WidthMax = 30;
    static constexpr int FactorMin = 0, FactorMax = 100;

    GraphikBox(QWidget* parent, GlobalStorage* storage, MainFrame* frame);
    ~GraphikBox() override;

    void OnMessageReceive(QString name, void* data) override;

    int WriteFile(TesselFileWriter* writer, QString name) override;
    int LoadFile(TesselFileWriter* reader) override;

    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);
    static void* GraphicObjectCallbackCB(void* panel, void* data);
    void GraphicObjektCallback(GraphicObjectMainEvent* event);

    void SetModeTo(int mode);
    // The image or the mask the paint mode names, with the painter's mask
    // mode set for it; null when the image lacks that mask.
    PixelBuffer* GetDestinationBuffer();
    // Enables the construction controls for the state and the selected objects.
    void ConstructSetSensitivity();

    // The settings, the painter they drive and the construction, for the
    // window and the tests; the controls are found by their object names.
    const GraphikBoxState& GetState() const { return m_State; }
    int GetMode() const { return m_i_Mode; }
    int GetConstructState() const { return m_i_ConstructState; }
    BufferPainter* GetPainter() const { return m_p_Painter.get(); }
    GraphicObjectLayer* GetLayer() const { return m_p_Layer; }
    const FigureConstruction& GetConstruction() const { return *m_p_Construction; }

public slots:
    void ActivatePoint();
    void ActivateLine();
    void ActivateRectangle();
    void ActivateQuadrat();
    void ActivateEllipse();
    void ActivateCircle();
    void ActivateFreeDraw();
    void ActivateConstruct();

    void LineThicknessChanged(int width);
    void DrawInnerChanged(bool on);
    void TransparencyEnableChanged(bool on);
    void TransparencyFactorChanged(int factor);
    void LineColorChanged(Pixel color);
    void LinePatternChanged(PixelBuffer* pattern);
    void LineModeChanged(BrushMode mode);
    void InnerColorChanged(Pixel color);
    void InnerPatternChanged(PixelBuffer* pattern);
    void InnerModeChanged(BrushMode mode);

    void ConstructNewPolygon();
    void ConstructDrawPolygon();
    void ConstructAddPoint();
    void ConstructDeletePoint();
    void ConstructEditPoint();
    void ConstructClosedFigureChanged(bool on);
    void ConstructSplineChanged(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The controls, one builder per group, in the order they stand.
    void BuildControls();
    void BuildToolGroup(QWidget* content);
    void BuildLineGroup(QWidget* content, QWidget* selectBox);
    void BuildInnerGroup(QWidget* content, QWidget* selectBox);
    void BuildTransparencyGroup(QWidget* content);
    void BuildConstructGroup(QWidget* content);
    // The document structure: the settings and, beside them, the colour
    // choosers and the figures.
    SectionTable<GraphikBoxState> Section();
    // The controls and the painter set from the settings read.
    void ApplyState();
    // The tool's button; modes 1 to 8.
    QUIconButton* ToolButton(int mode) const;
    void ActivateTool(int selectionType, const QString& name, int mode);
    MotivePixelSource* MotiveLayer() const;
    void Redraw(const RectRegion& region);
    void RedrawAll();
    void SendImageChanged();
    // Paints what the call draws into the destination, redraws what changed
    // and records one undo state.
    template <typename Draw> void PaintShape(Draw draw);

    void DrawPoint();
    void DrawLine();
    void DrawRectangle();
    void DrawQuadrat();
    void DrawEllipse();
    void DrawCircle();
    void DrawFreeDraw();
    void DrawConstruct();

    void ConstructSwitchToMode(int state);
    void ConstructTakeSelection();
    void TellObjectInputHolder();
    void ConstructPointsToPolygon();
    void ContructPolygonToPoints(GraphicObjectMultipoint* figure);
    void ConstructDeleteCurvePoints();
    void ConstructSetLastLinesVisible();
    RectRegion ConstructReCalcConstructSpline();
    int ConstructLoadFile(TesselFileWriter* reader);

    MainFrame* m_p_MainFrame;

    // Controls.
    QUIconButton* m_a_ToolButtons[NumberOfTools] = {};
    QUColorOrPattern* m_p_LineChooser = nullptr;
    QUColorOrPattern* m_p_InnerChooser = nullptr;
    QULabelSlider* m_p_LineWidthSlider = nullptr;
    QULabelSlider* m_p_TransparencySlider = nullptr;
    QCheckBox* m_p_DrawInnerBox = nullptr;
    QCheckBox* m_p_TransparencyBox = nullptr;
    QGroupBox* m_p_InnerGroup = nullptr;
    QGroupBox* m_p_ConstructGroup = nullptr;
    QPushButton* m_p_NewButton = nullptr;
    QPushButton* m_p_DrawButton = nullptr;
    QPushButton* m_p_EditButton = nullptr;
    QPushButton* m_p_AddButton = nullptr;
    QPushButton* m_p_DeleteButton = nullptr;
    QCheckBox* m_p_ClosedBox = nullptr;
    QCheckBox* m_p_SplineBox = nullptr;

    // Settings and painter.
    int m_i_Mode = NoTool;
    GraphikBoxState m_State;
    std::unique_ptr<BufferPainter> m_p_Painter;
    GraphicObjectLayer* m_p_Layer = nullptr;

    // Construction: the points and figures on the layer, and the state the
    // panel's input is in.
    std::unique_ptr<FigureConstruction> m_p_Construction;
    int m_i_ConstructState = Idle;
    int m_i_Busy = 0;
};

#endif
