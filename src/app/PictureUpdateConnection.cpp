/*
 * Carries coded messages over two callbacks between a parent and its child window. Destroying the
 * link tells any child still linked that its parent is gone.
 */
#include "PictureUpdateConnection.h"

PictureUpdateConnection::~PictureUpdateConnection()
{
    TellParentTerminate();
}

void PictureUpdateConnection::ToParent(int code, PixelBuffer* image)
{
    PictureUpdateMessage message;
    message.m_i_Code = code;
    message.m_p_Image = image;
    m_ParentCallback.Execute(&message);
}

void PictureUpdateConnection::TellChildTerminate()
{
    ToParent(1, nullptr);
}

void PictureUpdateConnection::TellChildHasUpdatedImage(PixelBuffer* image)
{
    ToParent(3, image);
}

void PictureUpdateConnection::TellParentTerminate()
{
    // With no child linked nothing is sent, so a second call, or the destructor after one, stays
    // silent.
    if (m_ChildCallback.IsEmpty())
        return;
    // Cleared first: the child forgets the link while it is told.
    Callback child = m_ChildCallback;
    m_ChildCallback.Clear();
    PictureUpdateMessage message;
    message.m_i_Code = 2;
    child.Execute(&message);
}
