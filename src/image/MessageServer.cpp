/*
 * Keeps an ordered list of registrations and delivers a named message by calling each matching
 * callback in turn. Removal during a delivery only nulls a record and sets a flag, because the
 * delivery loop walks by index; the outermost delivery then purges the marked records. A receiver
 * registered through the MessageReceiver trampoline is linked both ways, so whichever of bus and
 * receiver is destroyed first unlinks the other.
 */
#include "MessageServer.h"

#include "MessageReceiver.h"

MessageServer::MessageServer()
    : Tracer("MessageServer")
{
    // The list frees each record it removes.
    m_l_Receivers.SetAutodelete(true);
}

MessageServer::~MessageServer()
{
    // Clears each linked receiver's back link, so that its destructor does not call this bus.
    for (MessageReceiver* receiver : m_l_Attached)
        receiver->m_l_Servers.removeAll(this);
}

void MessageServer::AddMessageReceiver(MessageReceiverCallback callback, void* receiver, QString name)
{
    *this << "Add Receiver " << name << "\n";
    MessageReceiverElement* element = new MessageReceiverElement;
    element->m_qs_Name = name;
    element->m_p_Callback = callback;
    element->m_p_Receiver = receiver;
    m_l_Receivers.AddTail(element);

    // Registered through the base class trampoline, the receiver is a
    // MessageReceiver: link both sides so that either may go first.
    if (callback == &MessageReceiver::OnMessageReceiveCB && receiver) {
        MessageReceiver* r = static_cast<MessageReceiver*>(receiver);
        // A receiver registered under several names is linked once.
        if (!m_l_Attached.contains(r)) {
            m_l_Attached.append(r);
            r->m_l_Servers.append(this);
        }
    }
}

void MessageServer::SendMessage(int, void* sender, QString name, void* data)
{
    *this << "Send Message " << name << "\n";
    // Receivers added during this delivery are first called by the next one.
    unsigned int count = m_l_Receivers.GetCount();
    // While the depth is above zero, removals inside callbacks only mark records, so the indices
    // this loop walks stay valid; nested sends raise it further.
    m_i_DeliveryDepth++;
    for (unsigned int i = 0; i < count; i++) {
        MessageReceiverElement* element = m_l_Receivers.GetIndex(i);
        // Skips records removed during this delivery (null callback), the sender's own
        // registrations and other names.
        if (!element || !element->m_p_Callback || element->m_p_Receiver == sender || element->m_qs_Name != name)
            continue;
        *this << "Send to Receiver \n";
        element->m_p_Callback(element->m_p_Receiver, name, data);
        *this << "Message Sent \n";
    }
    // Only the outermost delivery purges, once no loop still indexes the list.
    if (--m_i_DeliveryDepth == 0 && m_b_PurgePending)
        Purge();
}

template <class Match>
void MessageServer::RemoveMatching(Match match)
{
    unsigned int i = 0;
    // The count is read on every pass because Remove(i) shifts later records down; i advances only
    // past a record that stays.
    while (i < m_l_Receivers.GetCount()) {
        MessageReceiverElement* element = m_l_Receivers.GetIndex(i);
        if (!element->m_p_Callback || !match(element)) {
            i++;
        } else if (m_i_DeliveryDepth > 0) {
            element->m_p_Callback = nullptr;
            element->m_p_Receiver = nullptr;
            m_b_PurgePending = true;
            i++;
        } else {
            m_l_Receivers.Remove(i);
        }
    }
}

void MessageServer::Purge()
{
    m_b_PurgePending = false;
    unsigned int i = 0;
    while (i < m_l_Receivers.GetCount()) {
        if (m_l_Receivers.GetIndex(i)->m_p_Callback)
            i++;
        else
            m_l_Receivers.Remove(i);
    }
}

void MessageServer::RemoveMessageReceiver(MessageReceiverCallback callback, void* receiver, QString name)
{
    *this << "Remove Receiver " << name << "\n";
    RemoveMatching([&](const MessageReceiverElement* e) {
        return e->m_p_Callback == callback && e->m_p_Receiver == receiver && e->m_qs_Name == name;
    });
}

void MessageServer::RemoveMessageReceiver(void* receiver)
{
    RemoveMatching([&](const MessageReceiverElement* e) { return e->m_p_Receiver == receiver; });
}

unsigned int MessageServer::GetNumberOfReceivers() const
{
    unsigned int count = 0;
    for (unsigned int i = 0; i < m_l_Receivers.GetCount(); i++)
        if (m_l_Receivers.GetIndex(i)->m_p_Callback)
            count++;
    return count;
}
