#ifndef TESSEL_VIEWTESTSUPPORT_H
#define TESSEL_VIEWTESTSUPPORT_H

#include <QPoint>
#include <Qt>

#include "Pixel.h"

class PixelBuffer;
class QWidget;

// Mouse events with an explicit button state after the event, as a real
// mouse delivers them (hovers included, which QTest cannot send to a widget).
void SendMousePress(QWidget* w, QPoint p, Qt::MouseButton button, Qt::MouseButtons after,
                    Qt::KeyboardModifiers mods = Qt::NoModifier);
void SendMouseRelease(QWidget* w, QPoint p, Qt::MouseButton button, Qt::MouseButtons after,
                      Qt::KeyboardModifiers mods = Qt::NoModifier);
void SendMouseMove(QWidget* w, QPoint p, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier);

// A 32-bit image of seeded random colours with selection and safety masks.
PixelBuffer* MakeRandomImage(int width, int height, unsigned seed);

// The colour of an off-screen or grabbed pixel without its alpha byte.
inline Pixel Rgb(unsigned int argb) { return argb & 0xFFFFFFu; }

#endif
