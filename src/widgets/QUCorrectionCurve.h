#ifndef TESSEL_QUCORRECTIONCURVE_H
#define TESSEL_QUCORRECTIONCURVE_H

#include <QString>
#include <QWidget>

#include "Pixel.h"
#include "Tracer.h"

class GlobalStorage;
class GraphicObject;
class GraphicObjectLayer;
class GraphicObjectLine;
class GraphicObjectPoint;
class ImageFrame;
class PixelBuffer;
class PixelVector;
class QComboBox;
class QLineEdit;
class QPushButton;
class TesselFileWriter;
struct GraphicObjectMainEvent;

// Edits one tone curve, a table of 256 output levels, either as a polyline
// through up to ten control points or as a power curve of one gamma value.
// The curve is shown over a logarithmic histogram, with the input levels in
// a bar below it and the resulting output levels in a bar beside it.
//
// A view point (x, y) stands for input x and output S - 1 - y; a half-size
// editor (S = 128) doubles its view coordinates to reach the table's 0..255.
class QUCorrectionCurve : public QWidget, public Tracer
{
    Q_OBJECT

public:
    static constexpr int MaxPoints = 10;

    QUCorrectionCurve(QWidget* parent, GlobalStorage* storage, int halfSize, unsigned int channelColour);
    ~QUCorrectionCurve() override;

    // The histogram (256 counters) stays the caller's.
    void SetHistogramIntoBuffer(PixelVector* histogram);
    void Redraw();

    int WriteFile(TesselFileWriter* writer, QString name);
    int LoadFile(TesselFileWriter* writer);

    const unsigned char* GetTable() const { return m_uc_Table; }
    int GetMode() const { return m_i_Mode; }
    float GetGamma() const { return m_f_Gamma; }
    int GetPointCount() const { return m_i_PointCount; }
    GraphicObjectPoint* GetPoint(int i) const { return i >= 0 && i < MaxPoints ? m_p_Points[i] : nullptr; }
    GraphicObjectLine* GetLine(int i) const { return i >= 0 && i <= MaxPoints ? m_p_Lines[i] : nullptr; }
    GraphicObjectPoint* GetGammaPoint() const { return m_p_GammaPoint; }
    int GetViewSize() const { return m_i_ViewSize; }
    int GetBarThickness() const { return m_i_BarThickness; }
    ImageFrame* GetCurveView() const { return m_p_CurveView; }
    ImageFrame* GetInputBarView() const { return m_p_InputBarView; }
    ImageFrame* GetOutputBarView() const { return m_p_OutputBarView; }
    QPushButton* GetAddButton() const { return m_p_AddButton; }
    QPushButton* GetDeleteButton() const { return m_p_DeleteButton; }
    QPushButton* GetResetButton() const { return m_p_ResetButton; }
    QComboBox* GetModeBox() const { return m_p_ModeBox; }
    QLineEdit* GetGammaField() const { return m_p_GammaField; }

    static void* GraphicObjectCallbackCB(void* self, void* data);
    void* GraphicObjektCallback(GraphicObjectMainEvent* event);

public slots:
    void AddPressed();
    void DeletePressed();
    void ResetPressed();
    void LineModeChanged(int mode);
    void TextChanged(const QString& text);

signals:
    void CurveChanged(unsigned char* table);

private:
    void FillBackgroundAndHistogram();
    void RecalculateCorrectionCurveGamma();
    void RecalculateCorrectionCurve();
    void CalculateCorrectedBuffer();
    void RecalculateLines();
    void EnableOneLinePoint();
    void SetSensitivity();
    void SetGammaEditField();
    void ObjectMovedLinear(GraphicObject* object);
    void ObjectMovedGamma();
    void RedrawCurveView();
    // The point's position, truncated, in view coordinates.
    void PointXY(int slot, int& x, int& y) const;
    // Makes the slots usable again after a document replaced the objects.
    void RepairSlots();
    void FillTableSegment(float x1, float y1, float x2, float y2);

    ImageFrame* m_p_CurveView = nullptr;
    ImageFrame* m_p_InputBarView = nullptr;
    ImageFrame* m_p_OutputBarView = nullptr;
    PixelBuffer* m_p_CurveBuffer = nullptr;
    PixelBuffer* m_p_InputBarBuffer = nullptr;
    PixelBuffer* m_p_OutputBarBuffer = nullptr;
    GlobalStorage* m_p_PanelStorage = nullptr;
    GlobalStorage* m_p_ViewStorage = nullptr;
    QPushButton* m_p_AddButton = nullptr;
    QPushButton* m_p_DeleteButton = nullptr;
    QPushButton* m_p_ResetButton = nullptr;
    QComboBox* m_p_ModeBox = nullptr;
    QLineEdit* m_p_GammaField = nullptr;
    int m_i_BarThickness = 20;
    int m_i_Mode = 0;
    unsigned char m_uc_Table[256];
    GraphicObjectLayer* m_p_CurveLayer = nullptr;
    int m_i_PointCount = 0;
    GraphicObjectPoint* m_p_Points[MaxPoints] = {};
    GraphicObjectLine* m_p_Lines[MaxPoints + 1] = {};
    GraphicObjectPoint* m_p_GammaPoint = nullptr;
    float m_f_Gamma = 1.0f;
    int m_i_TextGuard = 0;
    int m_i_HalfSize = 0;
    int m_i_ViewSize = 256;
    Pixel m_px_ChannelColour = 0xFFFFFF;
    PixelVector* m_p_Histogram = nullptr;
};

#endif
