#ifndef TESSEL_QTUTILREADONLYLINEEDIT_H
#define TESSEL_QTUTILREADONLYLINEEDIT_H

#include <QLineEdit>

class QtUtilCachedPanelStyle;

// A value field the user cannot edit, coloured like the window behind it.
// Its frame is drawn once and kept: the status bar's coordinate field is
// repainted at every pointer event, and stroking the frame's rounded outline
// cost several times more than the brush dab of the event.
class QtUtilReadOnlyLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QtUtilReadOnlyLineEdit(QWidget* parent);
    ~QtUtilReadOnlyLineEdit() override;

private:
    QtUtilCachedPanelStyle* m_p_PanelStyle = nullptr;
};

#endif
