#ifndef TESSEL_TESTOBJECTBOX_H
#define TESSEL_TESTOBJECTBOX_H

#include "StandardDialog.h"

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

    GraphicObjectLayer* GetTestLayer() const { return m_p_TestLayer; }
    QPushButton* GetEnableButton() const { return m_p_EnableButton; }
    QUCorrectionCurve* GetCurve() const { return m_p_Curve; }
    QUColorOrPattern* GetColorChooser() const { return m_p_ColorChooser; }
    QUImageDragLabel* GetSwatch() const { return m_p_Swatch; }
    QTreeWidget* GetList() const { return m_p_List; }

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
    PixelBuffer* m_p_SwatchImage = nullptr;
};

#endif
