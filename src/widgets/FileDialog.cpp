#include "FileDialog.h"

#include "FileLoader.h"
#include "FilePreview.h"
#include "KernelPath.h"
#include "SafeFileSave.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>

namespace {

// In save mode it asks about replacing a file only once the name is
// complete: the loader adds the chosen filter's extension to a typed name,
// and Qt's own question would be about the name without it.
class ConfirmingFileDialog : public QFileDialog
{
public:
    explicit ConfirmingFileDialog(QWidget* parent)
        : QFileDialog(parent)
    {
        setOption(QFileDialog::DontConfirmOverwrite, true);
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (acceptMode() == AcceptSave && !files.isEmpty() && !QFileInfo(files.first()).isDir()) {
            FileDialogAnswer answer;
            answer.m_b_Accepted = true;
            answer.m_qs_File = files.first();
            answer.m_qs_Filter = selectedNameFilter();
            QString unused;
            const QString target = FileLoader::FinishDialog(false, answer, unused);
            // Asked about the file the save replaces: where a link leads, when
            // the save follows it. One the save will not replace (a link it
            // does not follow, a file or folder this user may not change) is
            // not asked about; the save says why.
            const QString replaced = KernelPath::Resolved(target);
            if (SafeFileSave::WhyNotReplaced(target).isEmpty() && !replaced.isEmpty() && QFileInfo::exists(replaced)
                && !AskToReplace(target, replaced))
                return;
        }
        QFileDialog::accept();
    }

private:
    bool AskToReplace(const QString& target, const QString& replaced)
    {
        const QString text =
            !QFileInfo(target).isSymLink()
                ? QCoreApplication::translate("FileDialog", "%1 already exists.\nDo you want to replace it?").arg(target)
                : QCoreApplication::translate("FileDialog",
                                              "%1 is a link to %2, which already exists.\nDo you want to replace %2?")
                      .arg(target, replaced);
        QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("FileDialog", "Tessel: Replace File"), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
};

} // namespace

FileDialogAnswer FileDialog::Run(QWidget* parent, FileLoader* loader, const FileDialogRequest& request)
{
    ConfirmingFileDialog dialog(parent);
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
