#ifndef TESSEL_MESSAGESERVER_H
#define TESSEL_MESSAGESERVER_H

#include "PPtrList.h"
#include "Tracer.h"

#include <QList>
#include <QString>

class MessageReceiver;

typedef void* (*MessageReceiverCallback)(void* receiver, QString name, void* data);

// One registration on the bus.
struct MessageReceiverElement
{
    QString m_qs_Name;
    MessageReceiverCallback m_p_Callback = nullptr; // null once removed during a delivery
    void* m_p_Receiver = nullptr;
};

// The per-view message bus: a sender delivers a named message synchronously,
// in registration order, to every receiver of that name except itself.
class MessageServer : public Tracer
{
public:
    MessageServer();
    ~MessageServer();
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;

    void AddMessageReceiver(MessageReceiverCallback callback, void* receiver, QString name);
    void SendMessage(int code, void* sender, QString name, void* data);
    void RemoveMessageReceiver(MessageReceiverCallback callback, void* receiver, QString name);
    void RemoveMessageReceiver(void* receiver);

    unsigned int GetNumberOfReceivers() const;

private:
    friend class MessageReceiver;

    template <class Match>
    void RemoveMatching(Match match);
    void Purge();

    PPtrList<MessageReceiverElement> m_l_Receivers;
    // Records removed while a delivery runs are only marked, so the indices
    // of the running deliveries stay valid; they are freed afterwards.
    int m_i_DeliveryDepth = 0;
    bool m_b_PurgePending = false;
    // MessageReceivers registered here, told when the bus goes away.
    QList<MessageReceiver*> m_l_Attached;
};

#endif
