/*
 * Tests the line format of TesselControlFile: LoadFile reads a file into lines, GetValue hands
 * them back one pair at a time, SkipStructure passes over a nested structure, and AddValue with
 * LevelIncrement and LevelDecrement builds indented text for SaveFile. Each test first writes its
 * text into the fixture's temporary directory through Load. It then reads pairs through Next,
 * which fills the outputs with sentinel values so that a failed read shows which outputs it left
 * untouched. A structure opens with a value ending in "{" and closes with a line holding only "}".
 */
#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "TesselControlFile.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// The full outcome of one GetValue call. The defaulted == lets a single EXPECT_EQ check the result
// and all four outputs together.
struct Pair
{
    int result;
    std::string key, value;
    bool isStart, isEnd;
    bool operator==(const Pair&) const = default;
};

// Prints every field when an expectation fails, for example "0 [Width]=[640] start 0 end 0".
std::ostream& operator<<(std::ostream& os, const Pair& p)
{
    return os << p.result << " [" << p.key << "]=[" << p.value << "] start " << p.isStart << " end " << p.isEnd;
}

// The outputs are seeded with "k?", "v?" and two true flags. A read that fails without touching
// them comes back as {-1, "k?", "v?", true, true}, which the expectations rely on.
Pair Next(TesselControlFile& control)
{
    QString key = "k?", value = "v?";
    bool isStart = true, isEnd = true;
    int r = control.GetValue(key, value, isStart, isEnd);
    return {r, key.toStdString(), value.toStdString(), isStart, isEnd};
}

class ControlFileTest : public testing::Test
{
protected:
    // An ASSERT inside this void helper returns only from the helper, so a failed write or load is
    // reported but the calling test goes on.
    void Load(TesselControlFile& control, const QByteArray& text)
    {
        ASSERT_TRUE(m_Dir.isValid());
        QString file = m_Dir.path() + "/ControlFile";
        ASSERT_TRUE(WriteAll(file, text));
        ASSERT_EQ(control.LoadFile(file), 0);
    }
    QTemporaryDir m_Dir;
};

} // namespace

TEST_F(ControlFileTest, ReadsPairsStartsAndEnds)
{
    TesselControlFile control;
    // The lines are read as follows. "Comment=a=b" splits at the first '=', so the value keeps
    // "a=b". "=x" (empty key), "noequals" and "}trailing" are refused. The whole line is trimmed,
    // but its halves are not, so "Width = 640" gives "Width " and " 640". A trailing "{" is
    // dropped and marks a start, and a bare "}" gives an end with an empty key and value.
    Load(control, "Comment=a=b\n=x\nnoequals\n   Width=640  \nWidth = 640\nImage=PixelBuffer{\n}\n"
                   "Empty=\nOpen={\n}trailing\n");
    std::vector<Pair> expected = {
        {0, "Comment", "a=b", false, false},
        // A malformed line is consumed and leaves the outputs alone.
        {-1, "k?", "v?", true, true},
        {-1, "k?", "v?", true, true},
        {0, "Width", "640", false, false},
        {0, "Width ", " 640", false, false},
        {0, "Image", "PixelBuffer", true, false},
        {0, "", "", false, true},
        {0, "Empty", "", false, false},
        {0, "Open", "", true, false},
        {-1, "k?", "v?", true, true},
        {-1, "k?", "v?", true, true},
    };
    // i counts expected reads, not file lines; the final -1 is the read past the last line.
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(Next(control), expected[i]) << "line " << i;
}

// The same output variables are reused for both calls, so the end line must reset isStart itself
// rather than keep the true from the start line.
TEST_F(ControlFileTest, EndLineClearsAnEarlierStart)
{
    TesselControlFile control;
    Load(control, "A=T{\n}\n");
    QString key, value;
    bool isStart = false, isEnd = false;
    ASSERT_EQ(control.GetValue(key, value, isStart, isEnd), 0);
    EXPECT_TRUE(isStart);
    ASSERT_EQ(control.GetValue(key, value, isStart, isEnd), 0);
    EXPECT_FALSE(isStart);
    EXPECT_TRUE(isEnd);
}

// Each case reads the start line and then skips. The nested U structure is consumed whole. A
// malformed line stops the skip, so the next read is y=2 from inside A. An unterminated structure
// leaves nothing to read.
TEST_F(ControlFileTest, SkipStructureConsumesNestedStructures)
{
    struct { const char* text; Pair after; } cases[] = {
        {"A=T{\nx=1\nB=U{\n}\n}\ny=2\n", {0, "y", "2", false, false}},
        {"A=T{\n}\ny=2\n", {0, "y", "2", false, false}},
        // A malformed line ends the skipping right there.
        {"A=T{\nx=1\nbroken\ny=2\n}\nz=3\n", {0, "y", "2", false, false}},
        {"A=T{\nx=1\n", {-1, "k?", "v?", true, true}},
    };
    for (auto& c : cases) {
        TesselControlFile control;
        Load(control, c.text);
        // SkipStructure must begin just inside the structure, so the first read has to be its
        // start line.
        ASSERT_EQ(Next(control).isStart, true);
        control.SkipStructure();
        EXPECT_EQ(Next(control), c.after) << c.text;
    }
}

TEST_F(ControlFileTest, WritesIndentedNestingAndReadsItBack)
{
    TesselControlFile control;
    // 45 levels go past the indentation cap of 40 blanks, so the cap is exercised.
    const int depth = 45;
    for (int i = 0; i < depth; i++) {
        control.AddValue(QString("S%1").arg(i), "Type{");
        control.LevelIncrement();
        control.AddValue("Level", QString::number(i));
    }
    for (int i = 0; i < depth; i++) {
        control.AddValue("}");
        control.LevelDecrement();
    }
    // This LevelDecrement comes at level zero; Tail is still expected with no indentation.
    control.LevelDecrement();
    control.AddValue("Tail", "x{");

    ASSERT_TRUE(m_Dir.isValid());
    QString file = m_Dir.path() + "/ControlFile";
    ASSERT_EQ(control.SaveFile(file), 0);
    QList<QByteArray> lines = ReadAll(file).split('\n');
    // 2*45 start and Level lines, 45 end lines, Tail, and the empty piece after the final newline
    // give 137.
    ASSERT_EQ(lines.size(), 3 * depth + 2);
    EXPECT_EQ(lines.last(), "");
    EXPECT_EQ(lines[0], "S0=Type{");
    EXPECT_EQ(lines[1], " Level=0");
    EXPECT_EQ(lines[2], " S1=Type{");
    for (int i = 0; i < depth; i++) {
        // One blank per level, capped: S42 stands at 40 blanks, not 42.
        int blanks = std::min(i, 40);
        EXPECT_EQ(lines[2 * i], QByteArray(blanks, ' ') + "S" + QByteArray::number(i) + "=Type{");
        EXPECT_EQ(lines[2 * i + 1], QByteArray(std::min(i + 1, 40), ' ') + "Level=" + QByteArray::number(i));
        // End lines stand at the indentation of the structure's contents.
        EXPECT_EQ(lines[2 * depth + i], QByteArray(std::min(depth - i, 40), ' ') + "}");
    }
    EXPECT_EQ(lines[3 * depth], "Tail=x{");

    TesselControlFile back;
    ASSERT_EQ(back.LoadFile(file), 0);
    for (int i = 0; i < depth; i++) {
        // Indentation is trimmed on reading, and "Type{" comes back as the value "Type" with
        // isStart set.
        EXPECT_EQ(Next(back), (Pair{0, std::string("S").append(std::to_string(i)), "Type", true, false}));
        EXPECT_EQ(Next(back), (Pair{0, "Level", std::to_string(i), false, false}));
    }
    for (int i = 0; i < depth; i++)
        EXPECT_EQ(Next(back), (Pair{0, "", "", false, true}));
    EXPECT_EQ(Next(back), (Pair{0, "Tail", "x", true, false}));
    // Tail's structure is never closed; reading just runs out of lines.
    EXPECT_EQ(Next(back).result, -1);
}

// A 5000-character value shows there is no line-length limit. Newline, tab and carriage return all
// become blanks on saving, so each pair stays on one line. The trailing blank left by "\r" is
// trimmed away on reading back.
TEST_F(ControlFileTest, LinesOfAnyLengthAndControlCharacters)
{
    TesselControlFile control;
    QString longValue(5000, 'v');
    control.AddValue("Long", longValue);
    control.AddValue("Comment", "first\nsecond\tthird\r");
    control.AddValue("Key\nBroken", "1");
    ASSERT_TRUE(m_Dir.isValid());
    QString file = m_Dir.path() + "/ControlFile";
    ASSERT_EQ(control.SaveFile(file), 0);
    EXPECT_EQ(QString(ReadAll(file)), "Long=" + longValue + "\nComment=first second third \nKey Broken=1\n");

    TesselControlFile back;
    ASSERT_EQ(back.LoadFile(file), 0);
    EXPECT_EQ(Next(back), (Pair{0, "Long", longValue.toStdString(), false, false}));
    EXPECT_EQ(Next(back), (Pair{0, "Comment", "first second third", false, false}));
    EXPECT_EQ(Next(back), (Pair{0, "Key Broken", "1", false, false}));
}

// Loading stops at the first empty line, so "c=3" never becomes a line. A missing file fails with
// -1 and leaves nothing to read, and saving into a directory that does not exist also fails.
TEST_F(ControlFileTest, LoadingStopsAtAnEmptyLineOrFailsWithoutFile)
{
    TesselControlFile control;
    Load(control, "a=1\nb=2\n\nc=3\n");
    EXPECT_EQ(control.GetLines(), (QStringList{"a=1", "b=2"}));

    TesselControlFile missing;
    EXPECT_EQ(missing.LoadFile(m_Dir.path() + "/none"), -1);
    EXPECT_EQ(Next(missing).result, -1);
    EXPECT_EQ(missing.SaveFile(m_Dir.path() + "/none/x"), -1);
}
