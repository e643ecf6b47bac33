/*
 * Implements the helpers shared by the panels that change the image's size. The wait cursor is a
 * scope guard that starts the application's waiting cursor when built and ends it when destroyed.
 * The size check passes straight to the file loader's limit, and the refusal is a warning that
 * quotes the loader's limit text.
 */
#include "ImageOperationSupport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

#include "FileLoader.h"
#include "QtUtility.h"

ImageOperationSupport::WaitCursor::WaitCursor() { QtUtility::StartWaitingCursor(); }
ImageOperationSupport::WaitCursor::~WaitCursor() { QtUtility::EndWaitingCursor(); }

bool ImageOperationSupport::IsSizeAllowed(long long width, long long height)
{
    return FileLoader::IsImageSizeAllowed(width, height);
}

void ImageOperationSupport::ShowTooLarge(QWidget* panel, const QString& what)
{
    // Keys reach the rotation panel while it is hidden: the message belongs
    // to the image's window then.
    QWidget* parent = panel->isVisible() || !panel->parentWidget() ? panel : panel->parentWidget();
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("ImageOperationSupport", "Tessel: %1").arg(what),
                    QCoreApplication::translate("ImageOperationSupport",
                                                "The result would be too large; the image stays as it was. %1.")
                        .arg(FileLoader::GetImageSizeLimitText()),
                    QMessageBox::Ok, parent);
    // Modal: exec returns only after the user closes the box, so the caller's early return comes
    // after the dismissal.
    box.exec();
}
