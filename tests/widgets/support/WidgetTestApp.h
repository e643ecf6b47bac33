#ifndef TESSEL_WIDGETTESTAPP_H
#define TESSEL_WIDGETTESTAPP_H

class QApplication;

// The QApplication of a widget test, made on first use, and a services
// record with the built-in icon library (only when no other test set one).
QApplication* WidgetTestApp();

// The QApplication alone, made on first use, for tests that set up their
// own services record or none.
QApplication* PlainTestApp();

#endif
