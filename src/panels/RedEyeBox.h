#ifndef TESSEL_REDEYEBOX_H
#define TESSEL_REDEYEBOX_H

#include "StandardDialog.h"

#include "DocumentSection.h"
#include "ObjectLayerInput.h"
#include "Tracer.h"

class GlobalStorage;
class GraphicObjectLayer;
struct GraphicObjectMainEvent;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QULabelSlider;
class TesselFileWriter;

// Red-eye reduction from the window: the user marks each eye with an ellipse
// on the panel's object layer, adjusts them with the view's object editing and
// presses "Reduce", which recolours the red pixels inside the ellipses.
class RedEyeBox : public StandardDialog, public DocumentSection, public Tracer
{
    Q_OBJECT
public:
    RedEyeBox(QWidget* parent, GlobalStorage* storage);
    ~RedEyeBox() override;

    void OnMessageReceive(QString name, void* data) override;

    // The ellipse layer and the darkening; -1 when the layer could not be written.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    // Makes the panel active, also when it was already visible.
    void DoActivate();

    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);
    static void* GraphicObjectCallbackCB(void* panel, void* event);
    void GraphicObjectCallback(GraphicObjectMainEvent* event);

    bool IsActive() const { return m_b_Active; }
    int GetDarkening() const { return m_i_Darkening; }
    GraphicObjectLayer* GetLayer() const { return m_o_Layer.Layer(); }
    QCheckBox* GetActiveBox() const { return m_p_ActiveBox; }
    QGroupBox* GetRegionGroup() const { return m_p_RegionGroup; }
    QPushButton* GetAddButton() const { return m_p_AddButton; }
    QPushButton* GetDeleteButton() const { return m_p_DeleteButton; }
    QPushButton* GetDeleteAllButton() const { return m_p_DeleteAllButton; }
    QULabelSlider* GetDarkeningSlider() const { return m_p_DarkeningSlider; }
    QPushButton* GetReduceButton() const { return m_p_ReduceButton; }

    static constexpr int DarkeningMin = 0, DarkeningMax = 5;

public slots:
    void ActiveModeToggled(bool on);
    void AddButtonPressed();
    void DeleteButtonPressed();
    void DeleteAllButtonPressed();
    void ReduceButtonPressed();
    void DarkeningSliderMoved(int value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void SetSensitivity();

    QCheckBox* m_p_ActiveBox = nullptr;
    QGroupBox* m_p_RegionGroup = nullptr;
    QPushButton* m_p_AddButton = nullptr;
    QPushButton* m_p_DeleteButton = nullptr;
    QPushButton* m_p_DeleteAllButton = nullptr;
    QULabelSlider* m_p_DarkeningSlider = nullptr;
    QPushButton* m_p_ReduceButton = nullptr;

    bool m_b_Active = false;
    int m_i_Darkening = 1;
    ObjectLayerInput m_o_Layer;
};

#endif
