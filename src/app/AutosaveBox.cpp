#include "AutosaveBox.h"

#include <QDir>

#include "ApplicationStorage.h"

AutosaveBox::AutosaveBox(QWidget* parent)
    : StandardDialog(parent, nullptr, 0),
      m_i_NumberOfFiles(0)
{
    setWindowTitle(tr("Autosave"));
    ListFiles();
}

void AutosaveBox::ListFiles()
{
    m_i_NumberOfFiles = 0;
    if (!g_Application)
        return;
    QDir dir(g_Application->GetTempDir() + "/Autosave");
    m_i_NumberOfFiles = dir.entryList(QStringList{"*.tessel"}, QDir::Files).count();
}
