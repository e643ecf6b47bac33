#ifndef TESSEL_PICTUREEDITOR_H
#define TESSEL_PICTUREEDITOR_H

#include "PictureEditService.h"

// Opens a widget's image in a new main window linked back to the widget, so
// that the window's "Update Parent" returns the edited image.
class PictureEditor : public PictureEditService
{
public:
    bool EditPicture(PixelBuffer* image, PictureUpdateConnection* link) override;

    // Makes the image swatches' "Edit" use main windows; Uninstall undoes it.
    static void Install();
    static void Uninstall();
};

#endif
