#ifndef TESSEL_IMAGECHANGECOUNTER_H
#define TESSEL_IMAGECHANGECOUNTER_H

#include <QString>

#include "MessageServer.h"

// Counts the "ImageChanged" messages on one view's bus: each is one undo
// state of the window.
struct ImageChangeCounter
{
    explicit ImageChangeCounter(MessageServer* server) : m_p_Server(server)
    {
        server->AddMessageReceiver(Count, this, "ImageChanged");
    }
    ~ImageChangeCounter() { m_p_Server->RemoveMessageReceiver(this); }
    ImageChangeCounter(const ImageChangeCounter&) = delete;
    ImageChangeCounter& operator=(const ImageChangeCounter&) = delete;
    static void* Count(void* counter, QString, void*)
    {
        ++static_cast<ImageChangeCounter*>(counter)->m_i_Count;
        return nullptr;
    }
    MessageServer* m_p_Server;
    int m_i_Count = 0;
};

#endif
