/*
 * Shows a caption, an editable file or directory name and a "Select" button that opens a file
 * dialog to replace that name. The line edit is the only store of the name: SetFile and GetFile
 * read and write it directly, and the dialog starts from it and writes its choice back into it.
 */
#include "QUFileSelectEdit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QUFileSelectEdit::QUFileSelectEdit(QWidget* parent, QString label, QString file, QString dialogCaption,
                                   QString filter, bool fileMode)
    : QWidget(parent), m_b_FileMode(fileMode), qs_DialogCaption(dialogCaption), qs_Filter(filter)
{
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_p_Label = new QLabel(label, this);
    layout->addWidget(m_p_Label);
    m_p_Edit = new QLineEdit(this);
    layout->addWidget(m_p_Edit);
    m_p_SelectButton = new QPushButton(tr("Select"), this);
    layout->addWidget(m_p_SelectButton);
    m_p_Edit->setText(file);
    connect(m_p_SelectButton, &QPushButton::clicked, this, &QUFileSelectEdit::SelectButtonClicked);
}

void QUFileSelectEdit::SetFile(QString file)
{
    m_p_Edit->setText(file);
}

QString QUFileSelectEdit::GetFile() const
{
    return m_p_Edit->text();
}

void QUFileSelectEdit::SelectButtonClicked()
{
    const QString start = m_p_Edit->text();
    QFileDialog dialog(this);
    // The non-native Qt dialog is used on every platform, so the directory-only and name-filter
    // options below behave the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(qs_DialogCaption);
    // When fileMode is false only directories can be picked; when true, only an existing file,
    // narrowed by the filter unless that is empty.
    if (!m_b_FileMode) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!qs_Filter.isEmpty())
            dialog.setNameFilter(qs_Filter);
    }
    dialog.setDirectory(start);
    // A cancelled dialog, or one that returns no selection, leaves the edit text as it was; of
    // several selected names only the first is kept.
    if (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty())
            m_p_Edit->setText(chosen.first());
    }
}
