#include <gtest/gtest.h>

#include "SectionTable.h"
#include "TesselFileWriter.h"

#include <QTemporaryDir>

#include <string>

namespace {

struct State
{
    bool on = false;
    int size = 5;
    int index = 0;
    Pixel color = 0;
    QString inner = "none";
};

// A nested structure whose reader consumes it up to its end, as the panels'
// choosers do.
const SectionTable<State>& Table()
{
    using T = SectionTable<State>;
    static const T table{
        T::Number("Size", &State::size, 1, 10),
        T::Flag("On", &State::on),
        T::Structure(
            "Inner", "Box",
            [](TesselFileWriter& w, const QString& key, const State& s) {
                int result = w.StartStructure(key, "Box") == 0 ? 0 : -1;
                w.AddValue("Text", s.inner);
                return w.FinishStructure() == 0 ? result : -1;
            },
            [](TesselFileWriter& r, State& s) {
                r.ReadStructure([&](const QString& k, const QString& v) {
                    if (k == "Text")
                        s.inner = v;
                });
            }),
        T::Number("Index", &State::index),
        T::Color("Color", &State::color),
    };
    return table;
}

std::string Lines(TesselFileWriter& r)
{
    std::string text;
    QString key, value;
    bool isStart = false, isEnd = false;
    while (r.GetValue(key, value, isStart, isEnd) == 0)
        text += isEnd ? "}\n" : (key + (isStart ? "{" + value : "=" + value) + "\n").toStdString();
    return text;
}

State ReadFrom(const QByteArray& control)
{
    State s;
    TesselFileWriter r;
    EXPECT_EQ(r.OpenForReadControlData(control), 0);
    EXPECT_EQ(Table().Read(&r, s), 0);
    return s;
}

} // namespace

// Written in the table's order under the section's name, the nested
// structure in its place, and read back whole.
TEST(SectionTable, WritesInTableOrderAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.tessel");
    const State written{true, 7, -3, 0x123456, "hello"};
    {
        TesselFileWriter w;
        ASSERT_EQ(w.OpenForWrite(path), 0);
        EXPECT_EQ(Table().Write(&w, "Panel", "PanelBox", written), 0);
        ASSERT_EQ(w.Close(), 0);
    }
    TesselFileWriter r;
    ASSERT_EQ(r.OpenForRead(path), 0);
    EXPECT_EQ(Lines(r), "Panel{PanelBox\nSize=7\nOn=1\nInner{Box\nText=hello\n}\nIndex=-3\nColor=1193046\n}\n");

    const State read = ReadFrom("Size=7\nOn=1\nInner=Box{\nText=hello\n}\nIndex=-3\nColor=1193046\n}\n");
    EXPECT_EQ(read.size, 7);
    EXPECT_TRUE(read.on);
    EXPECT_EQ(read.inner, "hello");
    EXPECT_EQ(read.index, -3);
    EXPECT_EQ(read.color, 0x123456u);
}

// Values from outside are held to their ranges; unknown keys, a nested
// structure of another type and keys in another order change nothing else.
TEST(SectionTable, ReadingHoldsRangesAndPassesOverTheUnknown)
{
    struct Case
    {
        const char* control;
        int size, index;
        Pixel color;
        const char* inner;
    } cases[] = {
        {"Size=0\n}\n", 1, 0, 0, "none"},
        {"Size=99999999999\n}\n", 10, 0, 0, "none"},
        {"Size=x\n}\n", 1, 0, 0, "none"},
        {"Index=-99\nSize=3\n}\n", 3, -99, 0, "none"},
        {"Color=-1\n}\n", 5, 0, 0, "none"},
        {"Color=33554431\n}\n", 5, 0, 0xFFFFFF, "none"},
        {"Other=4\nInner=Else{\nText=no\n}\nSize=4\n}\n", 4, 0, 0, "none"},
        {"Inner=Box{\nText=yes\nDeep=Box{\nText=no\n}\n}\nSize=2\n}\n", 2, 0, 0, "yes"},
    };
    for (const Case& c : cases) {
        const State s = ReadFrom(c.control);
        EXPECT_EQ(s.size, c.size) << c.control;
        EXPECT_EQ(s.index, c.index) << c.control;
        EXPECT_EQ(s.color, c.color) << c.control;
        EXPECT_EQ(s.inner, c.inner) << c.control;
    }
}

// A structure row without a type takes the structure under its key whatever
// type the document gives it; typed rows beside it still pass others over.
TEST(SectionTable, UntypedStructureTakesAnyType)
{
    using T = SectionTable<State>;
    const T table{
        T::Structure(
            "List", nullptr, [](TesselFileWriter&, const QString&, const State&) { return 0; },
            [](TesselFileWriter& r, State& s) {
                r.ReadStructure([&](const QString& k, const QString& v) {
                    if (k == "Text")
                        s.inner = v;
                });
            }),
        T::Number("Size", &State::size, 1, 10),
    };
    for (const char* type : {"List", "Else"}) {
        TesselFileWriter r;
        const QByteArray control = QByteArray("List=") + type + "{\nText=taken\n}\nSize=3\n}\n";
        ASSERT_EQ(r.OpenForReadControlData(control), 0);
        State s;
        EXPECT_EQ(table.Read(&r, s), 0) << type;
        EXPECT_EQ(s.inner, "taken") << type;
        EXPECT_EQ(s.size, 3) << type;
    }
}

// A structure whose reader declines it (by its type, or while the state has
// nowhere to put it) is passed over whole, and the entries behind it are
// still read.
TEST(SectionTable, ADeclinedStructureIsPassedOver)
{
    struct Holder
    {
        bool hasRoom = true;
        QString inner = "none";
        int size = 0;
    };
    using T = SectionTable<Holder>;
    const T table{
        T::Optional(
            "Inner", [](TesselFileWriter&, const QString&, const Holder&) { return 0; },
            [](TesselFileWriter& r, const QString& type, Holder& h) {
                if (type != "Box" || !h.hasRoom)
                    return false;
                r.ReadStructure([&](const QString& k, const QString& v) {
                    if (k == "Text")
                        h.inner = v;
                });
                return true;
            }),
        T::Number("Size", &Holder::size, 0, 9),
    };
    const struct
    {
        const char* control;
        bool hasRoom;
        const char* inner;
    } cases[] = {
        {"Inner=Box{\nText=yes\nSize=5\n}\nSize=2\n}\nAfter=1\n", true, "yes"},
        {"Inner=Box{\nText=yes\nSize=5\n}\nSize=2\n}\nAfter=1\n", false, "none"},
        {"Inner=Else{\nText=yes\nSize=5\n}\nSize=2\n}\nAfter=1\n", true, "none"},
    };
    for (const auto& c : cases) {
        Holder h;
        h.hasRoom = c.hasRoom;
        TesselFileWriter r;
        ASSERT_EQ(r.OpenForReadControlData(c.control), 0);
        EXPECT_EQ(table.Read(&r, h), 0) << c.control;
        EXPECT_EQ(h.inner, c.inner) << c.control;
        EXPECT_EQ(h.size, 2) << c.control;
        QString key, value;
        bool isStart = false, isEnd = false;
        ASSERT_EQ(r.GetValue(key, value, isStart, isEnd), 0);
        EXPECT_EQ(key, "After") << c.control;
    }
}
