#ifndef TESSEL_MESSAGERECEIVER_H
#define TESSEL_MESSAGERECEIVER_H

#include <QList>
#include <QString>

class MessageServer;

// Base for receivers of bus messages. Register with
// server->AddMessageReceiver(MessageReceiver::OnMessageReceiveCB, receiver, name);
// a receiver that is deleted before its bus takes its registrations with it.
class MessageReceiver
{
public:
    MessageReceiver();
    virtual ~MessageReceiver();
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    static void* OnMessageReceiveCB(void* receiver, QString name, void* data);
    virtual void OnMessageReceive(QString name, void* data);

private:
    friend class MessageServer;
    QList<MessageServer*> m_l_Servers;
};

#endif
