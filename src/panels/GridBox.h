#ifndef TESSEL_GRIDBOX_H
#define TESSEL_GRIDBOX_H

#include <QString>

#include "StandardDialog.h"

#include "DocumentSection.h"
#include "Pixel.h"

class GlobalStorage;
class MainFrame;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QUColorDragLabeledWidget;
class TesselFileWriter;

// The grid panel's settings, as documents keep them.
struct GridBoxState
{
    Pixel m_px_GridColor = 0xCCFFCC;
    int m_i_Width = 100;
    int m_i_Height = 100;
    int m_i_OffsetX = 0;
    int m_i_OffsetY = 0;
    bool m_b_Visible = false;
};

// The grid panel of a main window, built hidden with the window: the cell
// size, offset, colour and visibility of the grid the view draws over the
// image. The values are typed and applied, or taken from a rectangle dragged
// in the image. It only configures the view; the image never changes. Its
// settings travel in the window's documents under its own name.
class GridBox : public StandardDialog, public DocumentSection
{
    Q_OBJECT
public:
    GridBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);
    ~GridBox() override;

    // "ImageResize": the typed values are checked against the new size.
    void OnMessageReceive(QString name, void* data) override;

    int WriteFile(TesselFileWriter* writer, QString name) override;
    // Reads the structure whose start line was just read, to its end.
    int LoadFile(TesselFileWriter* writer) override;

    static void* SelectionEventArrivedCB(void* panel, void* data);
    void* SelectionEventArrived(void* data);

    // A field's text holds one integer and nothing behind it (leading blanks
    // allowed): then true with the number in value.
    static bool ReadWholeNumber(const QString& text, int& value);

    // The settings; the tests find the controls by their object names.
    const GridBoxState& GetState() const { return m_State; }

    // The largest cell size and offset a document may set: the largest image.
    static constexpr int MaximumValue = 65535;

public slots:
    void ApplySettings();
    void DoReset();
    void SelectClicked();
    void VisibleClicked(bool on);
    void TextChanged(const QString& text);
    void GridColorChanged(Pixel color);

private:
    void SetValuesIntoFields();
    bool CheckValues();
    void NormaliseOffsets();
    void PushGridParameters();
    void RedrawView();
    void BuildControls(MainFrame* window);
    QGroupBox* BuildSizeGroup(QWidget* content);
    QGroupBox* BuildVisibilityGroup(QWidget* content, MainFrame* window);
    QLineEdit* NewField(QWidget* parent, const char* name, const QString& text);

    GridBoxState m_State;

    MainFrame* m_p_MainFrame;
    QLineEdit* m_p_WidthEdit = nullptr;
    QLineEdit* m_p_HeightEdit = nullptr;
    QLineEdit* m_p_OffsetXEdit = nullptr;
    QLineEdit* m_p_OffsetYEdit = nullptr;
    QPushButton* m_p_ApplyButton = nullptr;
    QPushButton* m_p_SelectButton = nullptr;
    QPushButton* m_p_ResetButton = nullptr;
    QCheckBox* m_p_VisibleBox = nullptr;
    QUColorDragLabeledWidget* m_p_ColorWidget = nullptr;
};

#endif
