#ifndef TESSEL_PICTUREUPDATECONNECTION_H
#define TESSEL_PICTUREUPDATECONNECTION_H

#include "Callback.h"

class PixelBuffer;

// What travels over a picture link: 1 the child window ends, 2 the parent
// ends or lets go, 3 the child sends its updated image (still the child's).
struct PictureUpdateMessage
{
    int m_i_Code = 0;
    PixelBuffer* m_p_Image = nullptr;
};

// The link between a widget that opened an image in a new main window (the
// parent, which holds the link) and that window (the child).
class PictureUpdateConnection
{
public:
    PictureUpdateConnection() = default;
    ~PictureUpdateConnection();

    void SetParentCallback(Callback callback) { m_ParentCallback = callback; }
    void SetChildCallback(Callback callback) { m_ChildCallback = callback; }
    void RemoveChildCallback() { m_ChildCallback.Clear(); }
    bool HasChild() const { return !m_ChildCallback.IsEmpty(); }

    // Child side.
    void TellChildTerminate();
    void TellChildHasUpdatedImage(PixelBuffer* image);
    // Parent side: the child is told that its parent is gone.
    void TellParentTerminate();

private:
    void ToParent(int code, PixelBuffer* image);

    Callback m_ParentCallback;
    Callback m_ChildCallback;
};

#endif
