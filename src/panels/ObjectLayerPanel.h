#ifndef TESSEL_OBJECTLAYERPANEL_H
#define TESSEL_OBJECTLAYERPANEL_H

#include "StandardDialog.h"

#include "DocumentSection.h"
#include "ObjectModeStart.h"
#include "SectionTable.h"
#include "Tracer.h"

class GlobalStorage;
class GraphicObject;
class GraphicObjectLayer;
struct GraphicObjectMainEvent;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QVBoxLayout;
class Selection;
class TesselFileWriter;

// A tool panel that keeps marks as objects on a layer of its own on the view:
// "Active" shows the layer and gives it the view's object editing, "Add"
// arms one gesture on the view that makes a new object, "Delete" and
// "Delete All" remove them. The panel's operation then works on the marks.
// While inactive the layer is hidden but kept, and saved with the document.
class ObjectLayerPanel : public StandardDialog, public DocumentSection, public ObjectModeStart, public Tracer
{
    Q_OBJECT
public:
    ~ObjectLayerPanel() override;

    // The panel registers for no message; only the trace shows a call.
    void OnMessageReceive(QString name, void* data) override;

    // Makes the panel active, also when it was already visible.
    void DoActivate() override;

    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);
    static void* GraphicObjectCallbackCB(void* panel, void* event);
    virtual void GraphicObjectCallback(GraphicObjectMainEvent* event);

    bool IsActive() const { return m_b_Active; }
    GraphicObjectLayer* GetLayer() const { return m_p_Layer; }

public slots:
    void ActiveModeToggled(bool on);
    void AddButtonPressed();
    void DeleteButtonPressed();
    void DeleteAllButtonPressed();

protected:
    // The layer is made hidden on the view; "Add" arms a gesture of the type
    // and operation name given.
    ObjectLayerPanel(QWidget* parent, GlobalStorage* storage, const char* module, const QString& layerName,
                     int gestureType, const QString& gestureName);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // "Active" and the group of the three buttons, in a new layout of the
    // content, which the panel fills on. The tests find them by their object
    // names: "ActiveBox", "ObjectGroup", "AddButton", "DeleteButton",
    // "DeleteAllButton".
    QVBoxLayout* BuildObjectControls(const QString& groupTitle);
    QGroupBox* GetObjectGroup() const { return m_p_ObjectGroup; }
    // The object the finished gesture stands for; null for none.
    virtual GraphicObject* NewObject(Selection* selection) = 0;
    virtual void SetSensitivity() = 0;

    void RedrawAll(bool erase);
    // The layer as a row of a panel's section table, under "ObjectLayer": a
    // document's layer takes the place of the objects there are, and is
    // passed over while the panel has no layer.
    template <class Panel>
    static typename SectionTable<Panel>::Row LayerRow()
    {
        return SectionTable<Panel>::Optional(
            "ObjectLayer", [](TesselFileWriter& w, const QString& key, const Panel& p) { return p.WriteLayer(&w, key); },
            [](TesselFileWriter& r, const QString& type, Panel& p) { return p.ReadLayer(&r, type); });
    }
    // 0, or -1 when the layer could not be written.
    int WriteLayer(TesselFileWriter* writer, const QString& key) const;
    bool ReadLayer(TesselFileWriter* reader, const QString& type);
    void SendImageChanged();

private:
    // Whether the view's object editing works on this layer.
    bool HoldsInput() const;
    void ReleaseInput();

    QCheckBox* m_p_ActiveBox = nullptr;
    QGroupBox* m_p_ObjectGroup = nullptr;
    QPushButton* m_p_AddButton = nullptr;
    QPushButton* m_p_DeleteButton = nullptr;
    QPushButton* m_p_DeleteAllButton = nullptr;

    bool m_b_Active = false;
    GraphicObjectLayer* m_p_Layer = nullptr;
    int m_i_GestureType;
    QString m_qs_GestureName;
};

#endif
