#ifndef TESSEL_DROPEVENTS_H
#define TESSEL_DROPEVENTS_H

#include <utility>

#include <QByteArray>

class QMimeData;
class QWidget;

// Offers the mime data to the widget as a drag enter and then a drop, as a
// drag of another widget would; reports whether each was accepted. Takes
// the data.
std::pair<bool, bool> DragOnto(QWidget* target, QMimeData* data);

// The text with its terminating zero, as other programs put text into
// drags.
QByteArray WithZero(const char* text);

#endif
