#include "FileDialog.h"

#include "FileLoader.h"
#include "FilePreview.h"

#include <QFileDialog>
#include <QGridLayout>

FileDialogAnswer FileDialog::Run(QWidget* parent, FileLoader* loader, const FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(request.m_qs_Caption);
    dialog.setNameFilters(request.m_qsl_Filters);
    dialog.selectNameFilter(request.m_qs_SelectedFilter);
    if (request.m_b_Load) {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    }
    if (!request.m_qs_Directory.isEmpty())
        dialog.setDirectory(request.m_qs_Directory);
    if (!request.m_qs_SelectedName.isEmpty())
        dialog.selectFile(request.m_qs_SelectedName);

    if (request.m_b_Load) {
        // The pane goes beside the file list and lives as long as the dialog.
        FilePreview* preview = new FilePreview(&dialog, loader);
        preview->setObjectName("FilePreview");
        preview->setMinimumSize(160, 160);
        if (QGridLayout* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
        QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &FilePreview::ShowPreview);
    }

    FileDialogAnswer answer;
    if (dialog.exec() == QDialog::Accepted) {
        answer.m_b_Accepted = true;
        answer.m_qs_File = dialog.selectedFiles().value(0);
        answer.m_qs_Filter = dialog.selectedNameFilter();
        answer.m_qs_Directory = dialog.directory().absolutePath();
    }
    return answer;
}

void FileDialog::Install()
{
    static FileDialog s_Dialog;
    FileLoader::SetFileDialogService(&s_Dialog);
}
