#ifndef TESSEL_QUBUTTONSUPPORT_H
#define TESSEL_QUBUTTONSUPPORT_H

#include <QColor>
#include <QList>
#include <QString>

class DragAndDrop;
class PixelBuffer;
class QDragEnterEvent;
class QDropEvent;
class QWidget;

// What the icon buttons and the toolbar button share: the popup of context
// strings, the image that a drop brings, and the selected background.
class QUButtonSupport
{
public:
    // Background of a selected button: RGB (255, 209, 236).
    static QColor SelectedBackground();
    // Runs the popup modally at the mouse cursor; the chosen entry's position
    // in the list, or -1 when the popup closed without a choice.
    static int RunContextMenu(QWidget* owner, const QList<QString>& entries);
    // Drops, taken only with flag 1: the enter is accepted for file names and
    // images. The drop gives a new image from a drop of an image of this
    // program or of a file name, or null. A loaded image that has a selection
    // mask but got none from its file comes wholly selected. The caller
    // deletes it.
    static void DragEnter(DragAndDrop& drop, unsigned int flags, QDragEnterEvent* event);
    static PixelBuffer* TakeDroppedImage(DragAndDrop& drop, unsigned int flags, QDropEvent* event, QWidget* owner);
    // Shows the widget with the selected or its normal background.
    static void ShowSelected(QWidget* widget, bool selected, const QColor& normal);
    // The mouse button codes of the services record (left 1, right 2 without one).
    static int DragButton();
    static int MenuButton();
};

#endif
