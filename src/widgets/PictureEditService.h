#ifndef TESSEL_PICTUREEDITSERVICE_H
#define TESSEL_PICTUREEDITSERVICE_H

class PictureUpdateConnection;
class PixelBuffer;

// Opens an image in a main window of its own, linked back to the widget that
// asked. Main windows live above the widgets, so the program installs this
// (QUImageDragLabel::SetPictureEditService) when it starts.
class PictureEditService
{
public:
    virtual ~PictureEditService() {}
    // Opens a copy of image in a new window that becomes the child of link;
    // false when no window could be opened.
    virtual bool EditPicture(PixelBuffer* image, PictureUpdateConnection* link) = 0;
};

#endif
