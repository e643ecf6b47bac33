#include "WidgetTestApp.h"

#include <QApplication>

#include <optional>

#include "ApplicationStorage.h"
#include "IconLibrary.h"
#include "IconLibraryMemoryData.h"
#include "ScopedSetting.h"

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
    static IconLibrary icons(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    static ApplicationStorage storage;
    // Made after the record, so that it goes first at the end of the process
    // and leaves no pointer to the record behind; installed anew whenever a
    // test's own record has gone.
    static std::optional<ScopedSetting<ApplicationStorage*>> installed;
    if (!g_Application) {
        storage.m_p_IconLibrary = &icons;
        installed.emplace(g_Application, &storage);
    }
    return qobject_cast<QApplication*>(QApplication::instance());
}
