#ifndef TESSEL_BENCHAPPLICATION_H
#define TESSEL_BENCHAPPLICATION_H

#include <QApplication>

// The one application of a benchmark program that needs widgets; headless
// unless a platform was asked for.
inline QApplication* Application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

#endif
