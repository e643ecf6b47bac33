#ifndef TESSEL_CHANGECOUNTER_H
#define TESSEL_CHANGECOUNTER_H

#include <QString>

#include "MessageServer.h"

// Counts the "ImageChanged" messages on one view's bus: one per undo state
// the window records. It must go before the view does.
struct ChangeCounter
{
    explicit ChangeCounter(MessageServer* server) : m_p_Server(server)
    {
        server->AddMessageReceiver(Count, this, "ImageChanged");
    }
    ~ChangeCounter() { m_p_Server->RemoveMessageReceiver(this); }
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;
    static void* Count(void* counter, QString, void*)
    {
        ++static_cast<ChangeCounter*>(counter)->m_i_Count;
        return nullptr;
    }
    MessageServer* m_p_Server;
    int m_i_Count = 0;
};

#endif
