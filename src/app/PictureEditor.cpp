/*
 * Lets image swatches open their image in a new main window that stays linked back to the swatch.
 */
#include "PictureEditor.h"

#include "MainFrame.h"
#include "QUImageDragLabel.h"

bool PictureEditor::EditPicture(PixelBuffer* image, PictureUpdateConnection* link)
{
    MainFrame* window = MainFrame::NewPicture(image);
    if (!window)
        return false;
    window->SetParentPicture(link);
    return true;
}

void PictureEditor::Install()
{
    // A function static, so the pointer handed to the swatches stays valid until the program ends.
    static PictureEditor s_Editor;
    QUImageDragLabel::SetPictureEditService(&s_Editor);
}

void PictureEditor::Uninstall()
{
    QUImageDragLabel::SetPictureEditService(nullptr);
}
