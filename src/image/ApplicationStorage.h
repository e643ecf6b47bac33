#ifndef TESSEL_APPLICATIONSTORAGE_H
#define TESSEL_APPLICATIONSTORAGE_H

#include <QString>

// The services live in higher layers; this record only points at them.
class IconLibrary;
class QtUtility;
class QApplication;
class QTranslator;
class BaseData;
class ApplicationFrame;

// The process-wide services record behind g_Application. The application
// object creates it first thing and fills it as it creates each service.
class ApplicationStorage
{
public:
    ApplicationStorage();

    // The temporary directory without trailing "/".
    QString GetTempDir() const;

    IconLibrary* m_p_IconLibrary = nullptr;
    QtUtility* m_p_QtUtility = nullptr;
    QApplication* m_p_Application = nullptr;
    QTranslator* m_p_Translator = nullptr;
    BaseData* m_p_BaseData = nullptr; // null until loaded: readers use their defaults
    ApplicationFrame* m_p_ApplicationFrame = nullptr;
    QString m_qs_LastImageDirectory; // this run only, never stored
    QString m_qs_TempDirectory;
    int m_i_DragButton = 1;     // Qt's left button
    int m_i_MenuButton = 2;     // Qt's right button
    int m_i_PipetteButton = 4;  // Qt's middle button
};

extern ApplicationStorage* g_Application;

#endif
