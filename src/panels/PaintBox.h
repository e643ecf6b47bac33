#ifndef TESSEL_PAINTBOX_H
#define TESSEL_PAINTBOX_H

#include "StandardDialog.h"

#include "DocumentSection.h"
#include "Pixel.h"
#include "PainterBrush.h"
#include "PictureUpdateConnection.h"
#include "RectRegion.h"
#include "Tracer.h"

class BufferPainter;
class GlobalStorage;
class GraphicObjectLayer;
class GraphicObjectPoint;
class MainFrame;
class PixelBuffer;
class QCheckBox;
class QComboBox;
class QGroupBox;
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
        Circle = 0,
        Square = 1,
        Vertical = 2,
        Horizontal = 3,
        NWSE = 4,
        SWNE = 5,
        Free = 6
    };
    enum TransparencyClearMode
    {
        ClearManual = 0,
        ClearAutomatic = 1
    };
    static constexpr int NumberOfTools = 10;
    static constexpr int NumberOfShapes = 7;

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
    BufferPainter* GetPainter() const { return m_p_Painter; }
    int GetToolMode() const { return m_i_ToolMode; }
    int GetBrushThickness() const { return m_i_BrushThickness; }
    int GetBrushShapeStyle() const { return m_i_BrushShapeStyle; }
    PixelBuffer* GetFreeFigure() const { return m_p_FreeFigure; }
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
    bool IsContinuous() const { return m_b_Continuous; }
    bool IsTransparencyOn() const { return m_b_TransparencyOn; }
    bool IsMaskUsed() const { return m_b_UseMask; }
    int GetTransparencyFactor() const { return m_i_TransparencyFactor; }
    int GetClearMode() const { return m_i_ClearMode; }
    int GetLightnessFactor() const { return m_i_LightnessFactor; }
    int GetSpeckleSize() const { return m_i_SpeckleSize; }
    int GetSpeckleDensity() const { return m_i_SpeckleDensity; }
    int GetSmearStrength() const { return m_i_SmearStrength; }
    int GetFillDistance() const { return m_i_FillDistance; }
    bool IsFillFromStartPoint() const { return m_b_FillFromStartPoint; }
    bool IsFillFromColor() const { return m_b_FillFromColor; }
    Pixel GetFillDistanceColor() const { return m_px_FillDistanceColor; }
    int GetFilterWidth() const { return m_i_FilterWidth; }
    bool IsFilterNearDistanceOn() const { return m_b_FilterNearDistanceOn; }
    int GetFilterNearDistance() const { return m_i_FilterNearDistance; }
    int GetFilterAlgorithm() const { return m_i_FilterAlgorithm; }
    Pixel GetRecolorFrom() const { return m_px_RecolorFrom; }
    Pixel GetRecolorTo() const { return m_px_RecolorTo; }
    int GetRecolorDistance() const { return m_i_RecolorDistance; }

    QUIconButton* GetToolButton(int mode) const;
    QWidget* GetShapeButton(int style) const;
    QUSelectIconButton* GetFreeShapeButton() const { return m_p_ShapeFree; }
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
    QGroupBox* GetGroup(int group) const { return group >= 0 && group < NumberOfGroups ? m_a_Groups[group] : nullptr; }
    QULabelSlider* GetThicknessSlider() const { return m_p_ThicknessSlider; }
    QCheckBox* GetContinuousBox() const { return m_p_ContinuousBox; }
    QUColorOrPattern* GetColorChooser() const { return m_p_ColorChooser; }
    QCheckBox* GetTransparencyBox() const { return m_p_TransparencyBox; }
    QULabelSlider* GetTransparencySlider() const { return m_p_TransparencySlider; }
    QCheckBox* GetUseMaskBox() const { return m_p_UseMaskBox; }
    QComboBox* GetClearModeCombo() const { return m_p_ClearModeCombo; }
    QPushButton* GetClearButton() const { return m_p_ClearButton; }
    QULabelSlider* GetFillDistanceSlider() const { return m_p_FillDistanceSlider; }
    QRadioButton* GetFillStartPointButton() const { return m_p_FillStartPoint; }
    QRadioButton* GetFillColorButton() const { return m_p_FillColor; }
    QUColorDragWidget* GetFillColorSwatch() const { return m_p_FillColorSwatch; }
    QULabelSlider* GetLightnessSlider() const { return m_p_LightnessSlider; }
    QULabelSlider* GetFilterWidthSlider() const { return m_p_FilterWidthSlider; }
    QCheckBox* GetFilterDistanceBox() const { return m_p_FilterDistanceBox; }
    QULabelSlider* GetFilterDistanceSlider() const { return m_p_FilterDistanceSlider; }
    QRadioButton* GetFilterAlgorithmButton(int i) const { return i >= 0 && i < 3 ? m_a_FilterAlgorithm[i] : nullptr; }
    QULabelSlider* GetSpeckleSizeSlider() const { return m_p_SpeckleSizeSlider; }
    QULabelSlider* GetSpeckleDensitySlider() const { return m_p_SpeckleDensitySlider; }
    QULabelSlider* GetSmearSlider() const { return m_p_SmearSlider; }
    QPushButton* GetNewOriginButton() const { return m_p_NewOriginButton; }
    QUColorDragWidget* GetRecolorFromSwatch() const { return m_p_RecolorFromSwatch; }
    QUColorDragWidget* GetRecolorToSwatch() const { return m_p_RecolorToSwatch; }
    QULabelSlider* GetRecolorDistanceSlider() const { return m_p_RecolorDistanceSlider; }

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

public:
    // The shape of a style and size as the painter takes it; owned by the
    // caller. The free style scales the figure (a 32-bit image whose
    // selection mask is the figure).
    static PixelBuffer* MakeBrushShape(int style, int size, PixelBuffer* freeFigure);

private:
    void BuildControls();
    QGroupBox* NewGroup(int group, const QString& title);
    QULabelSlider* NewSlider(QWidget* parent, int min, int max, int value, const QString& label);
    void SetWidgetToMode(int mode);
    void ActivateTool(int mode, int selectionType, const QString& name, int usedMaskDepth);
    void SetSensitivity();
    void SetBrushShapeSensitivity();
    void SelectShape(int style);
    void CenterCoordinateToBrush(int& x, int& y) const;
    void InitBrushShapeFree();
    void SetFreeBrushShapeIcon(PixelBuffer* image);
    void ReplaceFreeFigure(PixelBuffer* figure);
    void ShowFileFailure(const QString& caption, const QString& text);
    void ApplyLoadedSettings();

    PixelBuffer* CurrentImage() const;
    // The buffer a stroke paints into, with the painter's mask mode set for
    // it; null when the paint mode names a mask the image does not have.
    PixelBuffer* PrepareTarget();
    void PrepareFilterCopy();
    void SendImageChanged();
    void Redraw(const RectRegion& region);

    // One stroke step: stamps from the previous point to the current one.
    template <typename Stamp> RectRegion StampLine(int px, int py, int x, int y, Stamp stamp);
    template <typename Stamp> RectRegion StrokeStep(PixelBuffer* target, Stamp stamp);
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
    QRadioButton* m_a_FilterAlgorithm[3] = {};
    QULabelSlider* m_p_SpeckleSizeSlider = nullptr;
    QULabelSlider* m_p_SpeckleDensitySlider = nullptr;
    QULabelSlider* m_p_SmearSlider = nullptr;
    QPushButton* m_p_NewOriginButton = nullptr;
    QUColorDragWidget* m_p_RecolorFromSwatch = nullptr;
    QUColorDragWidget* m_p_RecolorToSwatch = nullptr;
    QULabelSlider* m_p_RecolorDistanceSlider = nullptr;

    // State.
    BufferPainter* m_p_Painter = nullptr;
    bool m_b_Continuous = true;
    bool m_b_TransparencyOn = false;
    bool m_b_PreviousValid = false;
    bool m_b_UseMask = false;
    int m_i_TransparencyFactor = 50;
    int m_i_PreviousX = 0;
    int m_i_PreviousY = 0;
    int m_i_LastEventType = 0;
    int m_i_BrushThickness = 5;
    int m_i_ClearMode = ClearAutomatic;
    int m_i_ToolMode = NoTool;
    int m_i_LightnessFactor = 0;
    int m_i_SpeckleSize = 4;
    int m_i_SpeckleDensity = 100;
    int m_i_SpeckleDensityMaximum = 5000;
    int m_i_SmearStrength = 10;
    int m_i_CopyDX = 0;
    int m_i_CopyDY = 0;
    bool m_b_PickingOrigin = false;
    bool m_b_OffsetPending = false;
    int m_i_BrushShapeStyle = Circle;
    PixelBuffer* m_p_FreeFigure = nullptr;
    PictureUpdateConnection m_o_PictureLink;
    Pixel m_px_FillDistanceColor = 0x808080;
    int m_i_FillDistance = 0;
    bool m_b_FillFromStartPoint = true;
    bool m_b_FillFromColor = false;
    int m_i_FilterWidth = 1;
    bool m_b_FilterNearDistanceOn = false;
    int m_i_FilterNearDistance = 30;
    int m_i_FilterAlgorithm = 0;
    MainFrame* m_p_MainFrame;
    GraphicObjectLayer* m_p_OriginLayer = nullptr;
    GraphicObjectPoint* m_p_OriginMarker = nullptr;
    Pixel m_px_RecolorFrom = 0x0CF442;
    Pixel m_px_RecolorTo = 0xFA64BE;
    int m_i_RecolorDistance = 10;
};

#endif
