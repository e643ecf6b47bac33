#ifndef TESSEL_ROTATIONBOX_H
#define TESSEL_ROTATIONBOX_H

#include "StandardDialog.h"

#include "DocumentSection.h"
#include "FixedRotation.h"
#include "PixelBufferDistortion.h"

class GlobalStorage;
class GraphicObjectLayer;
class GraphicObjectLine;
class PixelBuffer;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QUIconButton;
class TesselFileWriter;
struct GraphicObjectMainEvent;
template <class State>
class SectionTable;

// Turns and mirrors the image of one main window: quarter turns in place, a
// typed free angle, a turn that makes a drawn line horizontal or vertical,
// keystone correction from two drawn lines, and mirroring. The two lines
// live on the panel's own object layer "Rotation-Line" and travel in the
// window's documents.
class RotationBox : public StandardDialog, public DocumentSection, public FixedRotation
{
    Q_OBJECT
public:
    RotationBox(QWidget* parent, GlobalStorage* storage);
    ~RotationBox() override;

    void OnMessageReceive(QString name, void* data) override;

    // The structure "RotationBox" holding the line layer as "ObjectLayer".
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* reader) override;

    // Quarter turns of the window's image in place: 90 clockwise, 180, 270
    // counter-clockwise.
    void RotateFixedAngle(int degrees) override;
    // The first line's slope counter-clockwise from the horizontal, in
    // radians within [0, 2 pi).
    double CalculateLineAngle();
    void SetLineToDefaultValue();
    void SetLineModeSensitivity();
    void ReceivedNewImageSize();

    static void* GraphicObjectCallbackCB(void* panel, void* event);
    void* GraphicObjectCallback(GraphicObjectMainEvent* event);
    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);

    // The line layer and the modes, for the window and the tests; the tests
    // find the controls by their object names.
    GraphicObjectLayer* GetLineLayer() const { return m_p_LineLayer; }
    GraphicObjectLine* GetFirstLine() const { return m_p_FirstLine; }
    GraphicObjectLine* GetSecondLine() const { return m_p_SecondLine; }
    bool IsLineMode() const { return m_b_LineMode; }
    bool IsSecondLineMode() const { return m_b_SecondLineMode; }

public slots:
    void Rotate90() { RotateFixedAngle(90); }
    void Rotate180() { RotateFixedAngle(180); }
    void Rotate270() { RotateFixedAngle(270); }
    void RotateFree();
    void MirrorX();
    void MirrorY();
    void LineModeToggled(bool on);
    void SecondLineModeToggled(bool on);
    void RotateToHorizontal();
    void RotateToVertical();
    void AdjustToHorizontal();
    void AdjustToVertical();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    static const SectionTable<RotationBox>& Section();
    void BuildControls();
    QGroupBox* BuildRotateGroup(QWidget* content);
    QGroupBox* BuildLineGroup(QWidget* content);
    QGroupBox* BuildGeometricGroup(QWidget* line);
    QGroupBox* BuildMirrorGroup(QWidget* content);
    void CreateDefaultLines();
    bool HasUsableLines() const;
    void RotateByRadians(double angle);
    // Left and right exchanged, or top and bottom.
    void Mirror(bool leftRight);
    void Adjust(bool vertical);
    // What the panel says when the correction changed nothing, and why.
    static QString AdjustRefusalText(PixelBufferDistortion::Refusal refusal, bool vertical);
    void TakeNewImage(PixelBuffer* image);
    void ImageChanged();
    void ShowTooLarge(const QString& what);

    bool m_b_LineMode = false;
    bool m_b_SecondLineMode = false;
    GraphicObjectLayer* m_p_LineLayer = nullptr;
    GraphicObjectLine* m_p_FirstLine = nullptr;
    GraphicObjectLine* m_p_SecondLine = nullptr;

    QLineEdit* m_p_AngleField = nullptr;
    QCheckBox* m_p_LineModeBox = nullptr;
    QPushButton* m_p_HorizontalButton = nullptr;
    QPushButton* m_p_VerticalButton = nullptr;
    QGroupBox* m_p_GeometricGroup = nullptr;
    QCheckBox* m_p_SecondLineModeBox = nullptr;
    QPushButton* m_p_AdjustHorizontalButton = nullptr;
    QPushButton* m_p_AdjustVerticalButton = nullptr;
    // Why the last correction changed nothing, and how the lines must lie.
    QLabel* m_p_AdjustProblem = nullptr;
};

#endif
