#ifndef TESSEL_APPTESTAPPLICATION_H
#define TESSEL_APPTESTAPPLICATION_H

class QApplication;

// The QApplication of a shell test, made on first use, and a services record
// with the built-in icon library (only when no other code set one).
QApplication* AppTestApplication();

// Only the QApplication, for tests that build the application object,
// which makes the services record itself.
QApplication* AppTestQApplication();

#endif
