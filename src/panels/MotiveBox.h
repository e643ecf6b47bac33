#ifndef TESSEL_MOTIVEBOX_H
#define TESSEL_MOTIVEBOX_H

#include "StandardDialog.h"

#include "DocumentSection.h"
#include "ImageDropTarget.h"
#include "RectRegion.h"
#include "SectionTable.h"

#include <QList>

class GlobalStorage;
class GraphicObject;
class GraphicObjectLayer;
struct GraphicObjectMainEvent;
class PixelBuffer;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QUClickLabel;
class QUImageDragLabel;
class QULabelSlider;
class TesselFileWriter;

// The settings of the motive panel; documents keep the motives only.
struct MotiveBoxState
{
    bool m_b_TransparencyOn = false;
    int m_i_TransparencyFactor = 50;
    bool m_b_BorderBlendingOn = false;
    int m_i_BorderWidth = 10;
    // The size fields show scales of the picture, else sizes in pixels.
    bool m_b_ScaleDisplay = true;
};

// Cut-out pictures ("motives") floating above the image as image objects of
// the view's hidden layer "MotiveLayer": made from the selection mask, a
// rectangle or a free-hand gesture, or from a dropped image; moved and
// resized with the view's object editing; finally stamped into the image,
// optionally semi-transparent and with a fading border. The same layer is
// what the motive brush of the painting tools paints with.
class MotiveBox : public StandardDialog, public DocumentSection, public ImageDropTarget
{
    Q_OBJECT
public:
    MotiveBox(QWidget* parent, GlobalStorage* storage);
    ~MotiveBox() override;

    void OnMessageReceive(QString name, void* data) override;

    // The structure "MotiveBox" with the motive layer; -1 when a motive
    // could not be written.
    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end; the
    // motives read replace the present ones.
    int LoadFile(TesselFileWriter* writer) override;

    // Takes over the image as a motive at image position (x, y).
    void AddImageToWorkArea(PixelBuffer* image, int x, int y) override;

    // The hidden layer of the view whose image objects are the motives; the
    // motive brush paints from it. Null in a view without vector objects.
    GraphicObjectLayer* GetMotiveLayer() const { return m_p_MotiveLayer; }

    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);
    static void* GraphicObjectCallbackCB(void* panel, void* event);
    void GraphicObjectCallback(GraphicObjectMainEvent* event);

    // The settings and what the panel is doing, for the tests; the controls
    // are found by their object names.
    const MotiveBoxState& GetState() const { return m_State; }
    bool IsActive() const { return m_b_Active; }
    int GetCutMode() const { return m_i_CutMode; }

public slots:
    void ActiveModeToggled(bool on);
    void ViewTransparenToggled(bool on);
    void CutSelectionMaskPressed();
    void CutRectanglePressed();
    void CutFreehandPressed();
    void DeleteButtonPressed();
    void DeleteAllButtonPressed();
    void InsertButtonPressed();
    void InsertAllButtonPressed();
    void TransparencyEnableChanged(bool on);
    void TransparencyFactorChanged(int factor);
    void TransparencyBorderEnableChanged(bool on);
    void TransparencyBorderFactorChanged(int width);
    void SizeXTextChanged(const QString& text);
    void SizeYTextChanged(const QString& text);
    void SizeLabelClicked();
    void MotiveDropped(PixelBuffer* image);
    void OrderUpClicked();
    void OrderDownClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The controls, one builder per group, in the order they stand.
    void BuildControls();
    void BuildCutGroups(QWidget* content);
    void BuildInsertGroup(QWidget* content);
    void BuildInfo(QWidget* content);
    QPushButton* NewButton(QWidget* parent, const QString& text, const char* name, void (MotiveBox::*slot)());
    QGroupBox* NewGroup(QWidget* content, const QString& title, bool vertical);
    // The document structure: the motive layer.
    SectionTable<MotiveBoxState> Section();
    void ReadMotives(TesselFileWriter* reader);
    void ArmCut(int mode, int selectionType, const QString& name);
    void CutRectangleImage();
    void CutFreeHandImage();
    void SetSensitivity();
    void SetObjectInfo(GraphicObject* object);
    void SizeTextChanged(const QString& text, bool horizontal);
    void OrderChange(bool up);
    void PutMotivesOverTheImage();
    // Stamps the motives into the image, one undo state for the whole run.
    void InsertObjects(const QList<GraphicObject*>& objects);
    QList<GraphicObject*> SelectedObjects();
    // The swatch shows a motive's picture without owning it: it lets go
    // before any motive is deleted.
    void ReleaseSwatch();
    void Deactivate();
    void StepBack();
    PixelBuffer* CurrentImage() const;
    void Redraw(const RectRegion& region);
    void RedrawAll(bool erase);

    GraphicObjectLayer* m_p_MotiveLayer = nullptr;
    MotiveBoxState m_State;
    bool m_b_Active = false;
    int m_i_SwatchSize = 64;
    int m_i_CutMode = 0;
    bool m_b_FillingFields = false;

    QCheckBox* m_p_ActiveBox = nullptr;
    QCheckBox* m_p_ViewTransparentBox = nullptr;
    QPushButton* m_p_CutSelectionButton = nullptr;
    QPushButton* m_p_CutRectangleButton = nullptr;
    QPushButton* m_p_CutFreehandButton = nullptr;
    QPushButton* m_p_DeleteButton = nullptr;
    QPushButton* m_p_DeleteAllButton = nullptr;
    QPushButton* m_p_InsertButton = nullptr;
    QPushButton* m_p_InsertAllButton = nullptr;
    QCheckBox* m_p_TransparencyBox = nullptr;
    QULabelSlider* m_p_FactorSlider = nullptr;
    QCheckBox* m_p_BorderBox = nullptr;
    QULabelSlider* m_p_BorderSlider = nullptr;
    QPushButton* m_p_OrderUpButton = nullptr;
    QPushButton* m_p_OrderDownButton = nullptr;
    QUImageDragLabel* m_p_Swatch = nullptr;
    QLineEdit* m_p_OriginalWidth = nullptr;
    QLineEdit* m_p_OriginalHeight = nullptr;
    QUClickLabel* m_p_SizeLabelX = nullptr;
    QUClickLabel* m_p_SizeLabelY = nullptr;
    QLineEdit* m_p_SizeX = nullptr;
    QLineEdit* m_p_SizeY = nullptr;
};

#endif
