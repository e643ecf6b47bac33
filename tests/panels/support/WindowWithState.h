#ifndef TESSEL_WINDOWWITHSTATE_H
#define TESSEL_WINDOWWITHSTATE_H

#include <QString>

class MainFrame;

// Gives every tool panel of a window (built with the real panels) state away
// from its defaults: settings, constructed figures, motives with pixels,
// rotation lines, blend points, red-eye ellipses and bent curves. The
// settings reach the panels through their own document reading, the objects
// through their layers. Shared by the window seeds of the fuzzers and the
// tests that open such a window's document. Empty text when done, else what
// went wrong. The rotation lines reach to (60, 50): the window's image is
// to be at least that large when its document is opened again.
QString GiveEveryPanelState(MainFrame* window);

#endif
