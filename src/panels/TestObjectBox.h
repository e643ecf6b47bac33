#ifndef TESSEL_TESTOBJECTBOX_H
#define TESSEL_TESTOBJECTBOX_H

#include "StandardDialog.h"

#include <memory>

class GlobalStorage;
class GraphicObjectLayer;
class PixelBuffer;
class QPushButton;
class QTreeWidget;
class QUColorOrPattern;
class QUCorrectionCurve;
class QUImageDragLabel;

// A workbench for the vector objects and a few widgets of the kit: the view
// gets a hidden layer "Test" with one object of every kind, which "Enable
// All" shows and hands the object input, so the objects can be selected,
// moved and resized with the mouse. The widgets below are connected to
// nothing. No menu entry shows the panel.
class TestObjectBox : public StandardDialog
{
    Q_OBJECT
public:
    TestObjectBox(QWidget* parent, GlobalStorage* storage);
    ~TestObjectBox() override;

    // Builds the layer "Test" with its ten objects, hidden.
    void CreateTestObjects();

    // The tests find the controls by their object names: "EnableButton",
    // "Curve", "ColorChooser", "Swatch", "List".
    GraphicObjectLayer* GetTestLayer() const { return m_p_TestLayer; }

public slots:
    void Activate();

private:
    QPushButton* m_p_EnableButton = nullptr;
    GraphicObjectLayer* m_p_TestLayer = nullptr;
    QUImageDragLabel* m_p_Swatch = nullptr;
    QUCorrectionCurve* m_p_Curve = nullptr;
    QUColorOrPattern* m_p_ColorChooser = nullptr;
    QTreeWidget* m_p_List = nullptr;
    // The picture the swatch shows; the swatch does not own it.
    std::unique_ptr<PixelBuffer> m_p_SwatchImage;
};

#endif
