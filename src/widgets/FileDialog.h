#ifndef TESSEL_FILEDIALOG_H
#define TESSEL_FILEDIALOG_H

#include "FileDialogService.h"

// The program's file dialog: Qt's own (not the desktop's, so that it can
// hold the preview pane), described by FileLoader's request.
class FileDialog : public FileDialogService
{
public:
    FileDialogAnswer Run(QWidget* parent, FileLoader* loader, const FileDialogRequest& request) override;

    // Makes FileLoader::AskForFilename use this dialog.
    static void Install();
};

#endif
