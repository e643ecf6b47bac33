#ifndef TESSEL_MASKBOX_H
#define TESSEL_MASKBOX_H

#include "Pixel.h"
#include "StandardDialog.h"
#include "Tracer.h"

class GlobalStorage;
class MainFrame;
class PixelBuffer;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QUColorDragWidget;
class Zoom;

// The panel of the two masks of the current image: shows their tints in the
// view, switches their effect, inverts, clears and colours them, and chooses
// whether the painting tools paint the image or a mask, and how.
class MaskBox : public StandardDialog, public Tracer
{
    Q_OBJECT
public:
    static constexpr Pixel InitialSafetyColor = 0xFFAA33;
    static constexpr Pixel InitialSelectionColor = 0x3366FF;

    MaskBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);

    void OnMessageReceive(QString name, void* data) override;

    Pixel GetSafetyColor() const { return m_px_SafetyColor; }
    Pixel GetSelectionColor() const { return m_px_SelectionColor; }
    int GetPaintMode() const { return m_i_PaintMode; }

public slots:
    void SafetyMaskVisibleClicked(bool on);
    void SafetyMaskActiveClicked(bool on);
    void SafetyMaskColorChanged(Pixel color);
    void SafetyMaskInvert();
    void SafetyMaskClear();
    void SelectionMaskVisibleClicked(bool on);
    void SelectionMaskActiveClicked(bool on);
    void SelectionMaskColorChanged(Pixel color);
    void SelectionMaskInvert();
    void SelectionMaskClear();
    void PaintModeChanged(int id);
    void MaskDrawModeChanged(int id);

private:
    struct MaskControls {
        QCheckBox** visible;
        QCheckBox** active;
        QPushButton** invert;
        QPushButton** clear;
        QUColorDragWidget** color;
    };
    // The controls of a mask are named after it: "<mask>VisibleBox",
    // "<mask>ActiveBox", "<mask>InvertButton", "<mask>ClearButton",
    // "<mask>ColorWidget"; a choice group "<name>Box" holds the buttons
    // "<name>Group".
    QGroupBox* CreateMaskGroup(QWidget* parent, const QString& mask, const QString& title, Pixel color,
                               MaskControls controls);
    QGroupBox* CreateChoiceGroup(QWidget* parent, const QString& name, const QString& title,
                                 const QStringList& choices, int checked, QButtonGroup** group);
    void SetSensitivity();

    // The two masks have twin controls; each pair of slots acts on its own mask.
    enum MaskKind { SafetyMask, SelectionMask };
    // That mask of the view's current image, or null when it has none.
    PixelBuffer* CurrentMask(MaskKind kind) const;
    Zoom* ViewZoom() const;
    void RedrawView();
    bool TintShown(MaskKind kind) const;
    void ShowTint(MaskKind kind, bool on);
    void SetActive(MaskKind kind, bool on);
    void SetTintColor(MaskKind kind, Pixel color);
    // Inverts or clears the mask: one change, one undo state; an image
    // without that mask is left alone.
    void ChangeMask(MaskKind kind, bool invert);

    MainFrame* m_p_MainFrame;
    Pixel m_px_SafetyColor = InitialSafetyColor;
    Pixel m_px_SelectionColor = InitialSelectionColor;
    int m_i_PaintMode = 0;

    QCheckBox* m_p_SafetyVisible = nullptr;
    QCheckBox* m_p_SafetyActive = nullptr;
    QPushButton* m_p_SafetyInvert = nullptr;
    QPushButton* m_p_SafetyClear = nullptr;
    QUColorDragWidget* m_p_SafetyColorWidget = nullptr;
    QCheckBox* m_p_SelectionVisible = nullptr;
    QCheckBox* m_p_SelectionActive = nullptr;
    QPushButton* m_p_SelectionInvert = nullptr;
    QPushButton* m_p_SelectionClear = nullptr;
    QUColorDragWidget* m_p_SelectionColorWidget = nullptr;
    QButtonGroup* m_p_PaintModeGroup = nullptr;
    QButtonGroup* m_p_DrawModeGroup = nullptr;
    QGroupBox* m_p_DrawModeBox = nullptr;
};

#endif
