/*
 * Carries messages between the two ends of a picture link. Each Tell method writes its code, plus
 * the picture for a handed-over image, into the one message the link keeps, and passes it to the
 * other side's callback. It returns whatever that callback returns.
 */
#include "PictureUpdateConnection.h"

PictureUpdateConnection::~PictureUpdateConnection()
{
    // A child still linked when the link is destroyed is told ParentEnds, so it drops the pointer
    // it holds.
    if (!m_ChildCallback.IsEmpty())
        TellParentTerminate();
}

void PictureUpdateConnection::SetChildCallback(Callback callback)
{
    // Setting the same callback again keeps the child linked and tells it nothing.
    if (!m_ChildCallback.IsEmpty() && !(m_ChildCallback == callback))
        TellParentTerminate();
    m_ChildCallback = callback;
}

void* PictureUpdateConnection::TellChildTerminate()
{
    m_Message.m_i_Code = PictureUpdateMessage::ChildEnds;
    return m_ParentCallback.Execute(&m_Message);
}

void* PictureUpdateConnection::TellParentTerminate()
{
    m_Message.m_i_Code = PictureUpdateMessage::ParentEnds;
    // Copied and cleared first: the child forgets the link while it is told.
    Callback child = m_ChildCallback;
    m_ChildCallback.Clear();
    return child.Execute(&m_Message);
}

void* PictureUpdateConnection::RemoveChildCallback()
{
    return TellParentTerminate();
}

void* PictureUpdateConnection::TellChildHasUpdatedImage(PixelBuffer* picture)
{
    m_Message.m_i_Code = PictureUpdateMessage::ImageHandedOver;
    m_Message.m_p_Picture = picture;
    return m_ParentCallback.Execute(&m_Message);
}
