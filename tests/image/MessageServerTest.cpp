/*
 * Tests Callback and MessageServer, the second delivering named messages to registered receivers.
 * A Callback pairs a function pointer with a data pointer and, when executed, calls the function
 * with that data and an argument. The bus keeps (function, receiver, name) entries in the order
 * they were added. SendMessage calls each entry whose name matches exactly, skipping the sender.
 * Recorder and Listener append "tag:name" to a shared log, so each test compares the order of
 * deliveries with an expected list. The cases cover duplicates, nested sends, entries added or
 * destroyed during a delivery, both ways of removing, and the trace text.
 */
#include <gtest/gtest.h>

#include "Callback.h"
#include "ServicesTestSupport.h"
#include "MessageReceiver.h"
#include "MessageServer.h"
#include "Tracer.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Adds twice the argument to the int at data and returns data, so both the return value and the
// total show that the call happened: total 1 with argument 5 becomes 1 + 2 * 5 = 11.
void* Twice(void* data, void* argument)
{
    *static_cast<int*>(data) += 2 * *static_cast<int*>(argument);
    return data;
}

// Differs from Twice only in its address, so comparing with it shows that equality checks the
// function pointer.
void* Other(void*, void*)
{
    return nullptr;
}

// A receiver with its own pair of trampoline and member, as the main window
// and the tool dialogs have; it records what it hears in a shared log.
struct Recorder
{
    Recorder(std::string t, std::vector<std::string>* l) : tag(std::move(t)), log(l) {}
    std::string tag;
    std::vector<std::string>* log;
    std::function<void(Recorder*, const QString&)> action;

    // The bus holds only a plain function pointer and a void* receiver, so this static function
    // casts the receiver back and forwards the call to the member.
    static void* OnMessageReceiveCB(void* receiver, QString name, void* data)
    {
        static_cast<Recorder*>(receiver)->OnMessageReceive(name, data);
        return nullptr;
    }
    void OnMessageReceive(QString name, void*)
    {
        log->push_back(tag + ":" + name.toStdString());
        if (action)
            action(this, name);
    }
};

// Derives from MessageReceiver, whose destruction the DeletedReceivers test expects to drop the
// object's entries from the bus.
struct Listener : MessageReceiver
{
    std::vector<std::string>* log;
    std::string tag;
    std::function<void()> action;
    Listener(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}
    void OnMessageReceive(QString name, void*) override
    {
        log->push_back(tag + ":" + name.toStdString());
        if (action)
            action();
    }
};

} // namespace

TEST(Callback, ExecuteCompareAndClear)
{
    Callback empty;
    EXPECT_TRUE(empty.IsEmpty());
    int argument = 5;
    // An empty callback returns null and calls nothing.
    EXPECT_EQ(empty.Execute(&argument), nullptr);

    int total = 1;
    Callback bound(Twice, &total);
    EXPECT_FALSE(bound.IsEmpty());
    EXPECT_EQ(bound.Execute(&argument), &total);
    EXPECT_EQ(total, 11);

    // Only the function decides emptiness; equality needs both pointers.
    int other = 0;
    // A null function with non-null data still counts as empty.
    EXPECT_TRUE(Callback(nullptr, &total).IsEmpty());
    EXPECT_TRUE(bound == Callback(Twice, &total));
    EXPECT_FALSE(bound == Callback(Twice, &other));
    EXPECT_FALSE(bound == Callback(Other, &total));

    // Clear acts on the copy alone; bound keeps both of its pointers.
    Callback copy = bound;
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(copy == Callback());
    EXPECT_FALSE(bound.IsEmpty());
}

TEST(MessageServer, DeliversInOrderSkippingTheSender)
{
    std::vector<std::string> log;
    MessageServer bus;
    Recorder a("A", &log), b("B", &log), c("C", &log);
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &a, "ImageResize");
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &b, "ImageResize");
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &c, "ImageChanged");
    // c is registered twice for the same name, and the expected log has two deliveries, so
    // duplicate entries are not merged.
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &c, "ImageChanged");

    // Senders are skipped by pointer identity, and a null sender reaches everyone. Names must
    // match case and whitespace exactly, so "imagechanged" and "ImageResize " reach no one.
    struct Case { void* sender; const char* name; std::vector<std::string> heard; } cases[] = {
        {&a, "ImageResize", {"B:ImageResize"}},
        {&b, "ImageResize", {"A:ImageResize"}},
        {nullptr, "ImageResize", {"A:ImageResize", "B:ImageResize"}},
        {&a, "ImageChanged", {"C:ImageChanged", "C:ImageChanged"}},
        {&a, "imagechanged", {}},
        {&a, "ImageResize ", {}},
        {&a, "ZoomChanged", {}},
    };
    for (const Case& k : cases) {
        log.clear();
        bus.SendMessage(0, k.sender, k.name, nullptr);
        EXPECT_EQ(log, k.heard) << k.name;
    }
}

TEST(MessageServer, NestedSendsAndReceiversAddedDuringDelivery)
{
    std::vector<std::string> log;
    MessageServer bus;
    Recorder a("A", &log), b("B", &log), c("C", &log), late("Late", &log);
    // On its first ImageChanged, a sends ImageResize from inside the delivery and registers late.
    // It then clears its own action, so the second round is a plain delivery.
    a.action = [&](Recorder* self, const QString& name) {
        if (name == "ImageChanged") {
            bus.SendMessage(0, self, "ImageResize", nullptr);
            bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &late, "ImageChanged");
            a.action = nullptr;
        }
    };
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &a, "ImageChanged");
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &b, "ImageResize");
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &c, "ImageChanged");

    bus.SendMessage(0, nullptr, "ImageChanged", nullptr);
    // The nested ImageResize reaches B before the outer delivery goes on to C. Late, added during
    // the delivery, is not called in that round.
    EXPECT_EQ(log, (std::vector<std::string>{"A:ImageChanged", "B:ImageResize", "C:ImageChanged"}));
    log.clear();
    bus.SendMessage(0, nullptr, "ImageChanged", nullptr);
    // Late is now called, last, because its entry was appended after c's.
    EXPECT_EQ(log, (std::vector<std::string>{"A:ImageChanged", "C:ImageChanged", "Late:ImageChanged"}));
}

TEST(MessageServer, RemovesByTripleOrByReceiver)
{
    std::vector<std::string> log;
    MessageServer bus;
    Recorder a("A", &log), b("B", &log);
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &a, "ImageResize");
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &a, "ImageNewBuffer");
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &b, "ImageResize");
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &a, "ImageResize");

    // Both (a, ImageResize) entries go, taking the count from 4 to 2. B's ImageResize and a's
    // ImageNewBuffer are left.
    bus.RemoveMessageReceiver(Recorder::OnMessageReceiveCB, &a, "ImageResize");
    EXPECT_EQ(bus.GetNumberOfReceivers(), 2u);
    bus.SendMessage(0, nullptr, "ImageResize", nullptr);
    bus.SendMessage(0, nullptr, "ImageNewBuffer", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"B:ImageResize", "A:ImageNewBuffer"}));

    log.clear();
    // Removing by receiver alone drops each remaining entry of a, whatever its name.
    bus.RemoveMessageReceiver(&a);
    bus.SendMessage(0, nullptr, "ImageNewBuffer", nullptr);
    bus.SendMessage(0, nullptr, "ImageResize", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"B:ImageResize"}));
}

// A receiver deleted before its bus must never be called again; the sanitizer
// build turns any call into a failure.
TEST(MessageServer, DeletedReceiversUnregisterThemselves)
{
    std::vector<std::string> log;
    MessageServer bus;
    Listener* first = new Listener(&log, "First");
    Listener* second = new Listener(&log, "Second");
    Listener third(&log, "Third");
    // The receiver is passed as a MessageReceiver* because MessageReceiver's trampoline casts the
    // void* back to that type.
    for (Listener* l : {first, second, &third})
        bus.AddMessageReceiver(MessageReceiver::OnMessageReceiveCB, static_cast<MessageReceiver*>(l), "ImageChanged");

    // Deleting first must remove its entry before the next send reaches it.
    delete first;
    bus.SendMessage(0, nullptr, "ImageChanged", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"Second:ImageChanged", "Third:ImageChanged"}));

    // Deleted in the middle of a delivery by an earlier receiver.
    log.clear();
    Listener killer(&log, "Killer");
    bus.AddMessageReceiver(MessageReceiver::OnMessageReceiveCB, static_cast<MessageReceiver*>(&killer), "ImageResize");
    // Killer runs before second in the ImageResize list and deletes it mid-delivery, so the bus
    // must not go on to call second.
    killer.action = [&] { delete second; second = nullptr; };
    bus.AddMessageReceiver(MessageReceiver::OnMessageReceiveCB, static_cast<MessageReceiver*>(second), "ImageResize");
    bus.AddMessageReceiver(MessageReceiver::OnMessageReceiveCB, static_cast<MessageReceiver*>(&third), "ImageResize");
    bus.SendMessage(0, nullptr, "ImageResize", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"Killer:ImageResize", "Third:ImageResize"}));
    // The entries left are third's ImageChanged and killer's and third's ImageResize. Both entries
    // of second are gone.
    EXPECT_EQ(bus.GetNumberOfReceivers(), 3u);

    // A bus deleted first: the receiver's destructor must not reach it.
    MessageServer* shortLived = new MessageServer;
    Listener survivor(&log, "Survivor");
    shortLived->AddMessageReceiver(MessageReceiver::OnMessageReceiveCB, static_cast<MessageReceiver*>(&survivor), "X");
    // The bus goes first; survivor's destructor at the end of the scope must not touch it.
    delete shortLived;
}

TEST(MessageServer, TraceText)
{
    MessageServer bus;
    int module = TraceModuleIndex("MessageServer");
    ASSERT_GE(module, 0);
    std::vector<std::string> log;
    Recorder a("A", &log), b("B", &log);

    Tracer::SetActive(module, true);
    // Stderr is captured only while the module's trace is on, and tracing is switched off
    // afterwards so later tests print nothing.
    testing::internal::CaptureStderr();
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &a, "ImageResize");
    bus.AddMessageReceiver(Recorder::OnMessageReceiveCB, &b, "ImageResize");
    bus.SendMessage(0, &a, "ImageResize", nullptr);
    bus.SendMessage(0, nullptr, "ImageResize", nullptr);
    bus.RemoveMessageReceiver(Recorder::OnMessageReceiveCB, &a, "ImageResize");
    std::string text = testing::internal::GetCapturedStderr();
    Tracer::SetActive(module, false);

    // Each receiver actually called adds one "Send to Receiver"/"Message Sent" pair: one when a
    // sends (only b hears), and two for the null sender.
    EXPECT_EQ(text, "Add Receiver ImageResize\n"
                    "Add Receiver ImageResize\n"
                    "Send Message ImageResize\n"
                    "Send to Receiver \nMessage Sent \n"
                    "Send Message ImageResize\n"
                    "Send to Receiver \nMessage Sent \n"
                    "Send to Receiver \nMessage Sent \n"
                    "Remove Receiver ImageResize\n");
}
