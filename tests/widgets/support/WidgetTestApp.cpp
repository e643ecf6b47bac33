#include "WidgetTestApp.h"

#include <QApplication>

#include "ApplicationStorage.h"
#include "IconLibrary.h"
#include "IconLibraryMemoryData.h"

QApplication* PlainTestApp()
{
    static int argc = 1;
    static char name[] = "widgettest";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QApplication::instance());
}

QApplication* WidgetTestApp()
{
    PlainTestApp();
    static ApplicationStorage storage;
    static IconLibrary icons(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    if (!g_Application) {
        storage.m_p_IconLibrary = &icons;
        g_Application = &storage;
    }
    return qobject_cast<QApplication*>(QApplication::instance());
}
