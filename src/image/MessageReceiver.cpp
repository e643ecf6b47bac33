/*
 * Ties a receiver's life to the buses it registered on, and turns a bus callback into a virtual
 * call on the receiver.
 */
#include "MessageReceiver.h"

#include "MessageServer.h"

MessageReceiver::MessageReceiver() = default;

MessageReceiver::~MessageReceiver()
{
    const QList<MessageServer*> servers = m_l_Servers;
    for (MessageServer* server : servers) {
        // Drops every registration of this receiver, whatever its callback or name; inside a
        // delivery they are only marked.
        server->RemoveMessageReceiver(static_cast<void*>(this));
        server->m_l_Attached.removeAll(this);
    }
}

void* MessageReceiver::OnMessageReceiveCB(void* receiver, QString name, void* data)
{
    static_cast<MessageReceiver*>(receiver)->OnMessageReceive(name, data);
    return nullptr;
}

void MessageReceiver::OnMessageReceive(QString, void*)
{
}
