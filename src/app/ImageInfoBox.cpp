/*
 * Lays out a labelled grid of the image's name, size, author, comment and EXIF lines in the
 * standard dialog's content area, with an Apply button below it. SetImageInfo and SetSize fill the
 * fields. Apply only emits InformationChanged, and the receiver then reads the edited name, author
 * and comment back through GetImageInfo.
 */
#include "ImageInfoBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ApplicationStorage.h"
#include "ImageInfo.h"
#include "QtUtilReadOnlyLineEdit.h"
#include "QtUtilSpacer.h"
#include "QtUtility.h"

ImageInfoBox::ImageInfoBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 1)
{
    LoadPosition("ImageInfoBox");
    setWindowTitle(tr("Image Information"));

    QVBoxLayout* layout = new QVBoxLayout(m_p_Content);
    layout->setContentsMargins(1, 1, 1, 1);
    QWidget* fields = new QWidget(m_p_Content);
    layout->addWidget(fields);
    QGridLayout* grid = new QGridLayout(fields);
    grid->setContentsMargins(5, 5, 5, 5);

    m_p_ImageName = new QLineEdit(fields);
    m_p_Size = new QtUtilReadOnlyLineEdit(fields);
    m_p_Author = new QLineEdit(fields);
    m_p_Comment = new QLineEdit(fields);
    m_p_ExifInfo = new QTextEdit(fields);
    m_p_ExifInfo->setReadOnly(true);
    // Fallback used when the application or its utility is missing; the EXIF pane is then at least
    // 29 × 8 = 232 pixels wide.
    int fontWidth = 8;
    if (g_Application && g_Application->m_p_QtUtility)
        fontWidth = g_Application->m_p_QtUtility->GetMaximalFontWidth();
    m_p_ExifInfo->setMinimumWidth(29 * fontWidth);
    QtUtility::SetWidgetReadOnlyColor(m_p_ExifInfo);

    // Both arrays are read with the same row index, so their orders must match: row 0 is the name
    // and row 4 the EXIF pane.
    const QString labels[] = {tr("Image Name"), tr("Size"), tr("Author"), tr("Comment"), tr("Exif Data")};
    QWidget* widgets[] = {m_p_ImageName, m_p_Size, m_p_Author, m_p_Comment, m_p_ExifInfo};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(new QLabel(labels[row], fields), row, 0);
        grid->addWidget(widgets[row], row, 1);
    }

    QHBoxLayout* buttons = new QHBoxLayout();
    buttons->setSpacing(5);
    layout->addLayout(buttons);
    buttons->addWidget(new QtUtilSpacer(true, false, m_p_Content));
    m_p_Apply = new QPushButton(tr("Apply"), m_p_Content);
    buttons->addWidget(m_p_Apply);
    connect(m_p_Apply, &QPushButton::clicked, this, &ImageInfoBox::ApplyPressed);
}

void ImageInfoBox::SetImageInfo(ImageInfo* info)
{
    // A null record leaves every field as it was; the size field is never touched here, only by
    // SetSize.
    if (!info)
        return;
    m_p_ImageName->setText(info->m_qs_ImageName);
    m_p_Author->setText(info->m_qs_Author);
    m_p_Comment->setText(info->m_qs_Comment);
    // The lines come from the image file: shown as plain text, never as
    // markup (which could make the pane load files named in it).
    m_p_ExifInfo->setPlainText(info->m_qsl_ExifInfo.join('\n'));
}

void ImageInfoBox::GetImageInfo(ImageInfo* info)
{
    if (!info)
        return;
    info->m_qs_ImageName = m_p_ImageName->text();
    info->m_qs_Author = m_p_Author->text();
    info->m_qs_Comment = m_p_Comment->text();
}

void ImageInfoBox::SetSize(int width, int height)
{
    // A 640 by 480 image shows as "640 x 480".
    m_p_Size->setText(QString::asprintf("%d x %d", width, height));
}

void ImageInfoBox::ApplyPressed()
{
    emit InformationChanged();
}
