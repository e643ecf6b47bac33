#ifndef TESSEL_CHANGECOUNTER_H
#define TESSEL_CHANGECOUNTER_H

#include <QApplication>
#include <QCursor>
#include <QString>

#include "MessageServer.h"

// Counts the "ImageChanged" messages on one view's bus, and those that came
// while the wait cursor showed: the window records its undo state in that
// message.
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
        auto* self = static_cast<ChangeCounter*>(counter);
        ++self->m_i_Count;
        const QCursor* cursor = QApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::WaitCursor)
            ++self->m_i_Waiting;
        return nullptr;
    }

    MessageServer* m_p_Server;
    int m_i_Count = 0;
    int m_i_Waiting = 0;
};

#endif
