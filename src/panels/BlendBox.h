#ifndef TESSEL_BLENDBOX_H
#define TESSEL_BLENDBOX_H

#include "StandardDialog.h"

#include <vector>

#include "BlendPoint.h"
#include "DocumentSection.h"
#include "ObjectLayerInput.h"
#include "Pixel.h"
#include "Tracer.h"

class GlobalStorage;
class GraphicObjectLayer;
struct GraphicObjectMainEvent;
class MainFrame;
class PixelBuffer;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QUColorDragLabeledWidget;
class QULabelSlider;
class TesselFileWriter;

// Colour blend from the window: the user places coloured points on the
// panel's object layer, colours them with the swatch, moves them with the
// view's object editing and presses "Blend", which fills the image with the
// colours interpolated between them.
class BlendBox : public StandardDialog, public DocumentSection, public Tracer
{
    Q_OBJECT
public:
    BlendBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);
    ~BlendBox() override;

    void OnMessageReceive(QString name, void* data) override;

    // The point layer; -1 when it could not be written.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    // Makes the panel active, also when it was already visible.
    void DoActivate();

    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);
    static void* GraphicObjectCallbackCB(void* panel, void* event);
    void GraphicObjectCallback(GraphicObjectMainEvent* event);

    // The blend points of the layer's point objects in layer order, as the
    // blend takes them.
    static std::vector<BlendPoint> MakeBlendPoints(GraphicObjectLayer* layer);

    bool IsActive() const { return m_b_Active; }
    bool IsTransparencyOn() const { return m_b_TransparencyOn; }
    int GetTransparencyFactor() const { return m_i_TransparencyFactor; }
    bool IsSmooth() const { return m_b_Smooth; }
    GraphicObjectLayer* GetLayer() const { return m_o_Layer.Layer(); }
    QCheckBox* GetActiveBox() const { return m_p_ActiveBox; }
    QGroupBox* GetPointGroup() const { return m_p_PointGroup; }
    QPushButton* GetAddButton() const { return m_p_AddButton; }
    QPushButton* GetDeleteButton() const { return m_p_DeleteButton; }
    QPushButton* GetDeleteAllButton() const { return m_p_DeleteAllButton; }
    QUColorDragLabeledWidget* GetColorWidget() const { return m_p_ColorWidget; }
    QCheckBox* GetSelectionMaskBox() const { return m_p_SelectionMaskBox; }
    QCheckBox* GetTransparencyBox() const { return m_p_TransparencyBox; }
    QULabelSlider* GetTransparencySlider() const { return m_p_TransparencySlider; }
    QCheckBox* GetSmoothBox() const { return m_p_SmoothBox; }
    QPushButton* GetBlendButton() const { return m_p_BlendButton; }

    static constexpr Pixel InitialColor = 0xAAFFAA;

public slots:
    void ActiveModeToggled(bool on);
    void AddButtonPressed();
    void DeleteButtonPressed();
    void DeleteAllButtonPressed();
    void BlendButtonPressed();
    void ColorChanged(Pixel color);
    void TransparencyEnableChanged(bool on);
    void TransparencyFactorChanged(int factor);
    void DoSmoothingToggled(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void SetSensitivity();
    // Whether a blend limited to the selection mask has a pixel to write.
    static bool HasSelectedPixel(PixelBuffer* image);

    QCheckBox* m_p_ActiveBox = nullptr;
    QGroupBox* m_p_PointGroup = nullptr;
    QPushButton* m_p_AddButton = nullptr;
    QPushButton* m_p_DeleteButton = nullptr;
    QPushButton* m_p_DeleteAllButton = nullptr;
    QUColorDragLabeledWidget* m_p_ColorWidget = nullptr;
    QCheckBox* m_p_SelectionMaskBox = nullptr;
    QCheckBox* m_p_TransparencyBox = nullptr;
    QULabelSlider* m_p_TransparencySlider = nullptr;
    QCheckBox* m_p_SmoothBox = nullptr;
    QPushButton* m_p_BlendButton = nullptr;

    MainFrame* m_p_MainFrame;
    bool m_b_Active = false;
    bool m_b_TransparencyOn = false;
    bool m_b_Smooth = true;
    int m_i_TransparencyFactor = 50;
    ObjectLayerInput m_o_Layer;
};

#endif
