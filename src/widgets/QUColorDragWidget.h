#ifndef TESSEL_QUCOLORDRAGWIDGET_H
#define TESSEL_QUCOLORDRAGWIDGET_H

#include <QPointer>
#include <QWidget>

#include "DragAndDrop.h"
#include "Pixel.h"
#include "Tracer.h"

class GlobalStorage;
class QMimeData;

// The colour swatch: shows one colour, hands it on by drag and drop, takes
// dropped colours, picks one from the window's image with the pipette and
// offers its last twelve colours in a popup menu.
class QUColorDragWidget : public QWidget, public Tracer
{
    Q_OBJECT
public:
    static const int HistorySize = 12;

    // The colour-selection panel lives above this library, so it is taken as
    // the plain widget it is shown as.
    QUColorDragWidget(QWidget* parent, unsigned int flags, GlobalStorage* storage, int width, int height,
                      QWidget* selectBox);
    ~QUColorDragWidget();

    void SetColor(Pixel color);
    Pixel GetColor() const { return m_px_Color; }

    int GetHistoryCount() const { return m_i_HistoryCount; }
    Pixel GetHistoryColor(int i) const { return m_a_History[i]; }

    // What a colour drag from a swatch carries.
    static QMimeData* MakeDragData(Pixel color);

signals:
    void ColorChanged(Pixel color);
    void DragStarted(Pixel color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void StartDrag();
    void StartPipette();
    void ShowMenu();
    void SaveColorInHistory(Pixel color);
    void* SelectionEventArrived(void* argument);
    static void* SelectionEventArrivedCB(void* data, void* argument);

    Pixel m_px_Color = 0;
    unsigned int m_ui_Flags;
    GlobalStorage* m_p_GlobalStorage;
    // The view a pick is armed on, while it waits for its click.
    QPointer<QWidget> m_p_PipetteView;
    QWidget* m_p_ColorSelectBox;
    DragAndDrop m_DragAndDrop;
    Pixel m_a_History[HistorySize] = {};
    int m_i_HistoryCount = 0;
};

#endif
