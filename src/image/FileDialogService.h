#ifndef TESSEL_FILEDIALOGSERVICE_H
#define TESSEL_FILEDIALOGSERVICE_H

#include <QString>
#include <QStringList>

class FileLoader;
class QWidget;

// What the file dialog is to show.
struct FileDialogRequest
{
    bool m_b_Load = true;            // an open dialog with a preview, else a save dialog
    QString m_qs_Caption;
    QStringList m_qsl_Filters;       // in the order they are offered
    QString m_qs_SelectedFilter;     // the filter current when the dialog opens
    QString m_qs_Directory;          // empty: the dialog's own default
    QString m_qs_SelectedName;       // a name to preselect (may carry a directory)
};

// What the user did with it.
struct FileDialogAnswer
{
    bool m_b_Accepted = false;
    QString m_qs_File;               // the chosen path
    QString m_qs_Filter;             // the filter current when it was accepted
    QString m_qs_Directory;          // the directory the dialog showed
};

// The modal file dialog. The image library describes the dialog and reads
// the answer; showing it belongs to the widgets, which implement this.
class FileDialogService
{
public:
    virtual ~FileDialogService() {}
    // Runs the dialog modally over parent; the loader makes the previews.
    virtual FileDialogAnswer Run(QWidget* parent, FileLoader* loader, const FileDialogRequest& request) = 0;
};

#endif
