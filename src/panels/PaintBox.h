#ifndef TESSEL_PAINTBOX_H
#define TESSEL_PAINTBOX_H

#include "StandardDialog.h"

#include <functional>
#include <memory>

#include "BrushShape.h"
#include "BufferPainter.h"
#include "DocumentSection.h"
#include "PaintBoxState.h"
#include "Pixel.h"
#include "PainterBrush.h"
#include "PictureUpdateConnection.h"
#include "RectRegion.h"
#include "StrokeStepper.h"
#include "Tracer.h"

class GlobalStorage;
class GraphicObjectLayer;
class GraphicObjectPoint;
class MainFrame;
class PixelBuffer;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLayout;
class QPushButton;
class QRadioButton;
class QUColorDragWidget;
class QUColorOrPattern;
class QUIconButton;
class QULabelSlider;
class QUSelectIconButton;
class TesselFileWriter;

// The raster painting tools of a main window: brush, fill, lightness,
// saturation, filter, speckle, airbrush, smear, copy brush and recolour. A
// tool button arms the view's selection; every mouse event of a stroke then
// paints one step into the image or one of its masks and redraws only what
// changed, and the release records one undo state.
class PaintBox : public StandardDialog, public DocumentSection, public Tracer
{
    Q_OBJECT
public:
    enum PaintToolMode
    {
        NoTool = 0,
        Brush = 1,
        Fill = 2,
        Lightness = 3,
        Saturation = 4,
        Filter = 5,
        Speckle = 6,
        AirBrush = 7,
        Smear = 8,
        Copy = 9,
        Recolor = 10
    };
    enum BrushShapeStyle
    {
        Circle = BrushShape::Circle,
        Square = BrushShape::Square,
        Vertical = BrushShape::Vertical,
        Horizontal = BrushShape::Horizontal,
        NWSE = BrushShape::NWSE,
        SWNE = BrushShape::SWNE,
        Free = BrushShape::Free
    };
    static constexpr int NumberOfTools = 10;
    static constexpr int NumberOfShapes = BrushShape::NumberOfStyles;

    PaintBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);
    ~PaintBox() override;

    void OnMessageReceive(QString name, void* data) override;

    int WriteFile(TesselFileWriter* writer, QString name) override;
    int LoadFile(TesselFileWriter* reader) override;

    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);
    static void* FreeBrushPictureConnectionEventArrivedCB(void* panel, void* message);
    void* FreeBrushPictureConnectionEventArrived(void* message);

    // The state the controls and strokes work on, for the tests and for
    // the window that shows the panel.
    BufferPainter* GetPainter() const { return m_p_Painter.get(); }
    const PaintBoxState& GetState() const { return m_State; }
    int GetToolMode() const { return m_i_ToolMode; }
    PixelBuffer* GetFreeFigure() const { return m_p_FreeFigure.get(); }
    PictureUpdateConnection* GetPictureLink() { return &m_o_PictureLink; }
    GraphicObjectLayer* GetOriginLayer() const { return m_p_OriginLayer; }
    GraphicObjectPoint* GetOriginMarker() const { return m_p_OriginMarker; }
    void GetCopyOffset(int& dx, int& dy) const
    {
        dx = m_i_CopyDX;
        dy = m_i_CopyDY;
    }
    bool IsPickingOrigin() const { return m_b_PickingOrigin; }
    bool IsOffsetPending() const { return m_b_OffsetPending; }

    // The groups in the order they stand in the panel.
    enum Group
    {
        GroupOperation,
        GroupBrushStyle,
        GroupBrushShape,
        GroupColor,
        GroupTransparency,
        GroupClearMode,
        GroupFill,
        GroupValue,
        GroupFilter,
        GroupSpeckle,
        GroupSmear,
        GroupCopy,
        GroupRecolor,
        NumberOfGroups
    };
    // The object names tests and scripts find the controls of a tool, a
    // shape, a group or a filter algorithm by; the single controls carry
    // fixed names ("ThicknessSlider", "TransparencyBox", ...).
    static QString ToolButtonName(int mode);
    static QString ShapeButtonName(int style);
    static QString GroupName(int group);
    static QString FilterAlgorithmButtonName(int algorithm);

public slots:
    void ActivateBrush();
    void ActivateFill();
    void ActivateLightness();
    void ActivateSaturation();
    void ActivateFilter();
    void ActivateSpeckle();
    void ActivateAirBrush();
    void ActivateSmear();
    void ActivateCopy();
    void ActivateRecolor();

    void ThicknessChanged(int thickness);
    void ContinuousEnableChanged(bool on);
    void BrushColorChanged(Pixel color);
    void BrushPatternChanged(PixelBuffer* pattern);
    void BrushModeChanged(BrushMode mode);
    void TransparencyEnableChanged(bool on);
    void TransparencyFactorChanged(int factor);
    void TransparencyMaskUseCheckChanged(bool on);
    void TransparencyAutomaticChanged(int mode);
    void TransparencyMaskClear();
    void FillDistanceChanged(int distance);
    void FillDistanceFromStartPoint(bool on);
    void FillDistanceFromColor(bool on);
    void FillColorChanged(Pixel color);
    void LightnessFactorChanged(int factor);
    void FilterWidthChanged(int width);
    void FilterDistanceEnableChanged(bool on);
    void FilterDistanceChanged(int distance);
    void FilterAlgorithmChanged(int algorithm);
    void SpeckleSizeChanged(int size);
    void SpeckleDensityChanged(int density);
    void SmearStrengthChanged(int strength);
    void CopyBrushNewOrigin();
    void RecolorFromColorChanged(Pixel color);
    void RecolorToColorChanged(Pixel color);
    void RecolorDistanceChanged(int distance);

    void BrushShapeCircleSelected();
    void BrushShapeSquareSelected();
    void BrushShapeVerticalSelected();
    void BrushShapeHorizontalSelected();
    void BrushShapeNWSESelected();
    void BrushShapeSWNESelected();
    void BrushShapeFreeSelected();
    void BrushShapeFreeImageDropped(PixelBuffer* image);
    void BrushShapeFreeMenuSelected(int index);
    void CreateBrushShape(int size);

private:
    static constexpr int FreeIconSize = 20;

    // The controls, built from the state group by group (PaintBoxControls.cpp).
    void BuildControls();
    void BuildToolGroup();
    void BuildBrushGroups();
    void BuildColorGroups(QWidget* selectBox);
    void BuildFillGroup();
    void BuildValueAndFilterGroups();
    void BuildSpeckleSmearAndCopyGroups();
    void BuildRecolorGroup(QWidget* selectBox);
    QGroupBox* NewGroup(int group, const QString& title, QLayout* layout);
    QULabelSlider* NewSlider(QWidget* parent, const char* name, int min, int max, int value, const QString& label);
    template <class Control> Control* NewControl(QWidget* parent, const char* name, const QString& text);
    void SetWidgetToMode(int mode);
    void ActivateTool(int mode, int selectionType, const QString& name, int usedMaskDepth);
    void SetSensitivity();
    void SetBrushShapeSensitivity();
    void SelectShape(int style);
    void BrushSize(int& width, int& height) const;
    void InitBrushShapeFree();
    void SetFreeBrushShapeIcon(PixelBuffer* image);
    void ReplaceFreeFigure(std::unique_ptr<PixelBuffer> figure);
    void ShowFileFailure(const QString& caption, const QString& text);
    void ApplyLoadedSettings();

    PixelBuffer* CurrentImage() const;
    // The buffer a stroke paints into, with the painter's mask mode set for
    // it; null when the paint mode names a mask the image does not have.
    PixelBuffer* PrepareTarget();
    void PrepareFilterCopy();
    void SendImageChanged();
    void Redraw(const RectRegion& region);

    // One event of a stroke: draw stamps the brush at each of its corners;
    // the union of what changed.
    RectRegion StrokeStep(const std::function<void(int x, int y)>& draw);
    void DrawBrush();
    void DrawSpecial(int mode);
    void DrawSpeckle();
    void DrawAirBrush();
    void DrawSmear();
    void DrawCopy();
    void FillAtPoint();
    void PaintCopyEvent(int eventType);
    void DisableCopyBrushPoint();
    void MoveMarker(int x, int y);
    void RedrawMarker();
    void ArmOriginPick();

    // Controls.
    QGroupBox* m_a_Groups[NumberOfGroups] = {};
    QUIconButton* m_a_ToolButtons[NumberOfTools] = {};
    QUIconButton* m_a_ShapeButtons[NumberOfShapes - 1] = {};
    QUSelectIconButton* m_p_ShapeFree = nullptr;
    QULabelSlider* m_p_ThicknessSlider = nullptr;
    QCheckBox* m_p_ContinuousBox = nullptr;
    QUColorOrPattern* m_p_ColorChooser = nullptr;
    QCheckBox* m_p_TransparencyBox = nullptr;
    QULabelSlider* m_p_TransparencySlider = nullptr;
    QCheckBox* m_p_UseMaskBox = nullptr;
    QComboBox* m_p_ClearModeCombo = nullptr;
    QPushButton* m_p_ClearButton = nullptr;
    QULabelSlider* m_p_FillDistanceSlider = nullptr;
    QRadioButton* m_p_FillStartPoint = nullptr;
    QRadioButton* m_p_FillColor = nullptr;
    QUColorDragWidget* m_p_FillColorSwatch = nullptr;
    QULabelSlider* m_p_LightnessSlider = nullptr;
    QULabelSlider* m_p_FilterWidthSlider = nullptr;
    QCheckBox* m_p_FilterDistanceBox = nullptr;
    QULabelSlider* m_p_FilterDistanceSlider = nullptr;
    QRadioButton* m_a_FilterAlgorithm[PaintBoxState::NumberOfFilterAlgorithms] = {};
    QULabelSlider* m_p_SpeckleSizeSlider = nullptr;
    QULabelSlider* m_p_SpeckleDensitySlider = nullptr;
    QULabelSlider* m_p_SmearSlider = nullptr;
    QPushButton* m_p_NewOriginButton = nullptr;
    QUColorDragWidget* m_p_RecolorFromSwatch = nullptr;
    QUColorDragWidget* m_p_RecolorToSwatch = nullptr;
    QULabelSlider* m_p_RecolorDistanceSlider = nullptr;

    // State.
    PaintBoxState m_State;
    std::unique_ptr<BufferPainter> m_p_Painter = std::make_unique<BufferPainter>();
    StrokeStepper m_o_Stroke;
    int m_i_LastEventType = 0;
    int m_i_ToolMode = NoTool;
    // The painter takes a divisor, which falls as the density rises.
    int m_i_SpeckleDensityMaximum = PaintBoxState::SpeckleDensityMax;
    int m_i_CopyDX = 0;
    int m_i_CopyDY = 0;
    bool m_b_PickingOrigin = false;
    bool m_b_OffsetPending = false;
    PictureUpdateConnection m_o_PictureLink;
    std::unique_ptr<PixelBuffer> m_p_FreeFigure;
    MainFrame* m_p_MainFrame;
    GraphicObjectLayer* m_p_OriginLayer = nullptr;
    GraphicObjectPoint* m_p_OriginMarker = nullptr;
};

#endif
