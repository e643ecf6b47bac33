#ifndef TESSEL_PICTUREUPDATECONNECTION_H
#define TESSEL_PICTUREUPDATECONNECTION_H

#include "Callback.h"

class PixelBuffer;

// What travels over a picture link.
struct PictureUpdateMessage
{
    // The code, by the number m_i_Code carries.
    enum Code
    {
        ChildEnds = 1,
        ParentEnds = 2, // or lets go
        // The image is still the child's; the parent copies what it keeps.
        ImageHandedOver = 3
    };

    int m_i_Code = 0;
    PixelBuffer* m_p_Picture = nullptr;
};

// The link between a widget that opened an image in a main window of its
// own (the parent, which holds the link by value) and that window (the
// child, which keeps a pointer to it).
class PictureUpdateConnection
{
public:
    PictureUpdateConnection() = default;
    explicit PictureUpdateConnection(Callback parent) : m_ParentCallback(parent) {}
    ~PictureUpdateConnection();

    PictureUpdateConnection(const PictureUpdateConnection&) = delete;
    PictureUpdateConnection& operator=(const PictureUpdateConnection&) = delete;

    void SetParentCallback(Callback callback) { m_ParentCallback = callback; }
    // A link serves one child at a time: a child already linked is let go
    // first (ParentEnds), so it never calls through the link again.
    void SetChildCallback(Callback callback);
    void CleanChild() { m_ChildCallback.Clear(); }
    bool HasChild() const { return !m_ChildCallback.IsEmpty(); }
    bool IsChild(const Callback& callback) const { return HasChild() && m_ChildCallback == callback; }

    void* TellChildTerminate();
    void* TellParentTerminate();
    void* RemoveChildCallback();
    void* TellChildHasUpdatedImage(PixelBuffer* picture);

private:
    Callback m_ParentCallback;
    Callback m_ChildCallback;
    PictureUpdateMessage m_Message;
};

#endif
