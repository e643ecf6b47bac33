// The one-pass reader of gzip tar archives, against archives the system tar
// writes in each of its formats and against damaged and oversized ones.
#include "ServicesTestSupport.h"
#include "TarReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Seen
{
    std::string name;
    char type;
    qint64 size;
    bool regular;
    QByteArray data;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << s.name << " type " << int(s.type) << " size " << s.size << " regular " << s.regular << " data "
              << s.data.size();
}

// Every member with the data of the plain files; the status that ended the walk.
TarReader::Status Walk(TarReader& reader, std::vector<Seen>& seen)
{
    TarReader::Member member;
    TarReader::Status status;
    while ((status = reader.Next(member)) == TarReader::MemberRead) {
        Seen s{member.name.toStdString(), member.type, member.size, member.regular, {}};
        if (member.regular) {
            const char* data = nullptr;
            qint64 n;
            while ((n = reader.ReadChunk(data)) > 0)
                s.data.append(data, qsizetype(n));
            if (n < 0)
                return TarReader::ArchiveFailed;
        }
        seen.push_back(s);
    }
    return status;
}

std::vector<Seen> WalkFile(const QString& path, TarReader::Status expected = TarReader::ArchiveEnd)
{
    TarReader reader;
    EXPECT_TRUE(reader.Open(path));
    std::vector<Seen> seen;
    EXPECT_EQ(Walk(reader, seen), expected) << reader.GetError().toStdString();
    return seen;
}

QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    unsigned int x = 2463534242u + unsigned(seed);
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

class TarReaderTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Dir.isValid()); }
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    QTemporaryDir m_Dir;
};

} // namespace

TEST(TarReaderFields, Numbers)
{
    const struct
    {
        QByteArray field;
        qint64 value;
    } cases[] = {
        {QByteArray("00000001750\0", 12), 01750},
        {QByteArray("   1750 \0\0\0\0", 12), 01750},
        {QByteArray(12, '\0'), 0},
        {QByteArray("77777777777\0", 12), 077777777777},
        {QByteArray("0000000175x\0", 12), -1},
        {QByteArray("00000001759\0", 12), -1},
        // GNU's base 256 for sizes beyond eleven octal digits: 8 GiB.
        {QByteArray("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12), 8LL << 30},
        {QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe", 12), -1},
        {QByteArray("\x80\x7f\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TarReader::ParseNumber(c.field.constData(), int(c.field.size())), c.value)
            << c.field.toHex().toStdString();
}

TEST(TarReaderFields, PaxRecords)
{
    const struct
    {
        QByteArray records;
        bool ok;
        QByteArray name;
        qint64 size;
        bool sparse;
    } cases[] = {
        {"21 path=FILE00000000\n", true, "FILE00000000", -1, false},
        {"16 size=9876543\n30 mtime=1700000000.123456789\n", true, "", 9876543, false},
        {"22 GNU.sparse.major=1\n14 path=a b=c\n", true, "a b=c", -1, true},
        {"21 path=FILE00000000", false, "", -1, false},
        {"99 path=FILE00000000\n", false, "", -1, false},
        {"x0 path=FILE00000000\n", false, "", -1, false},
        {"12 size=-12\n", false, "", -1, false},
        {"9 =value\n", false, "", -1, false},
    };
    for (const auto& c : cases) {
        TarReader::Overrides overrides;
        EXPECT_EQ(TarReader::ParsePax(c.records, overrides), c.ok) << c.records.toStdString();
        if (c.ok) {
            EXPECT_EQ(overrides.name, c.name);
            EXPECT_EQ(overrides.size, c.size);
            EXPECT_EQ(overrides.sparse, c.sparse);
        }
    }
}

// What the system tar writes, in every format it knows, reads back member
// for member: long names through GNU's long-name members and pax headers,
// links and folders as what they are.
TEST_F(TarReaderTest, ReadsWhatTheSystemTarWrites)
{
    QDir().mkpath(Path("in/folder"));
    const std::string longName = std::string(120, 'n').append(".txt");
    const std::vector<std::pair<std::string, QByteArray>> files = {
        {"ControlFile", "MainImage=PixelBuffer{\n Filename=FILE00000000\n }\n"},
        {"FILE00000000", Pattern(70000, 1)},
        {"Empty", QByteArray()},
        {"Icon.tif", Pattern(512, 2)},
        {longName, Pattern(513, 3)},
    };
    for (const auto& f : files)
        ASSERT_TRUE(WriteAll(Path("in/") + QString::fromStdString(f.first), f.second));
    ASSERT_TRUE(QFile::link("ControlFile", Path("in/link")));

    for (const char* format : {"gnu", "oldgnu", "posix", "ustar", "v7"}) {
        SCOPED_TRACE(format);
        const bool longNames = std::string(format) != "ustar" && std::string(format) != "v7";
        QStringList names = {"ControlFile", "FILE00000000", "Empty", "Icon.tif", "link", "folder"};
        if (longNames)
            names.insert(2, QString::fromStdString(longName));
        const QString archive = Path(QString("%1.tessel").arg(format));
        ASSERT_FALSE(RunProgram("tar", QStringList{"--create", "--gzip", "--format", format, "--file", archive,
                                                   "--directory", Path("in"), "--"}
                                           + names)
                         .isNull());

        std::vector<Seen> expected;
        for (const QString& name : names) {
            std::string n = name.toStdString();
            if (n == "link")
                expected.push_back({n, '2', 0, false, {}});
            else if (n == "folder")
                expected.push_back({"folder/", '5', 0, false, {}});
            for (const auto& f : files)
                if (f.first == n)
                    expected.push_back({n, '0', f.second.size(), true, f.second});
        }
        std::vector<Seen> seen = WalkFile(archive);
        if (std::string(format) == "v7")
            for (Seen& s : seen)
                if (s.type == '\0')
                    s.type = '0';
        EXPECT_EQ(seen, expected);
    }
}

// A gzip stream may be several members one after another, as gzip itself
// reads them; the system tar takes such a document, and so does the reader.
TEST_F(TarReaderTest, ReadsConcatenatedGzipMembers)
{
    TarBuilder builder;
    builder.AddFile("ControlFile", "Image=PixelBuffer{\n }\n");
    builder.AddFile("FILE00000000", Pattern(3000, 4));
    QByteArray tar = builder.Bytes();
    for (qsizetype cut : {qsizetype(1), qsizetype(700), qsizetype(1536), tar.size() - 1}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(WriteAll(Path("two.tessel"), Gzip(tar.left(cut)) + Gzip(tar.mid(cut))));
        EXPECT_EQ(RunProgram("tar", {"--list", "--gzip", "--file", Path("two.tessel")}), "ControlFile\nFILE00000000\n");
        std::vector<Seen> seen = WalkFile(Path("two.tessel"));
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].data, Pattern(3000, 4));
    }
}

// Damage and limits end the walk with a reason; nothing blocks or runs on.
TEST_F(TarReaderTest, DamageAndLimitsEndTheWalk)
{
    TarBuilder builder;
    for (int i = 0; i < 5; i++)
        builder.AddFile(QString::asprintf("FILE%08d", i).toStdString(), Pattern(1000, i));
    const QByteArray tar = builder.Bytes();
    QByteArray badSum = tar;
    badSum[1536 + 3] = 'X'; // in the name of the second member
    QByteArray gz = Gzip(tar);
    QByteArray flipped = gz;
    flipped[gz.size() / 2] = char(flipped[gz.size() / 2] ^ 0x55);

    const struct
    {
        const char* what;
        QByteArray file;
        qint64 maxBytes, maxHeaders;
        int members; // read before the walk ended; -1: some, not all
        TarReader::Status end;
    } cases[] = {
        {"whole", gz, -1, -1, 5, TarReader::ArchiveEnd},
        {"no end blocks", Gzip(tar.left(5 * 1536)), -1, -1, 5, TarReader::ArchiveEnd},
        {"cut within a member", gz.left(gz.size() / 2), -1, -1, -1, TarReader::ArchiveFailed},
        {"cut within a header", Gzip(tar.left(1536 + 100)), -1, -1, 1, TarReader::ArchiveFailed},
        {"damaged compressed data", flipped, -1, -1, -1, TarReader::ArchiveFailed},
        {"damaged header", Gzip(badSum), -1, -1, 1, TarReader::ArchiveFailed},
        {"not gzip", tar, -1, -1, 0, TarReader::ArchiveFailed},
        {"empty", QByteArray(), -1, -1, 0, TarReader::ArchiveFailed},
        {"header limit", gz, -1, 3, 3, TarReader::ArchiveFailed},
        {"byte limit", gz, 4000, -1, 0, TarReader::ArchiveFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAll(Path("doc.tessel"), c.file));
        TarReader reader;
        ASSERT_TRUE(reader.Open(Path("doc.tessel")));
        reader.SetLimits(c.maxBytes, c.maxHeaders);
        std::vector<Seen> seen;
        EXPECT_EQ(Walk(reader, seen), c.end);
        // A damaged stream may still give some members whole before the damage.
        if (c.members < 0)
            EXPECT_LT(seen.size(), 5u);
        else
            EXPECT_EQ(seen.size(), size_t(c.members));
        for (size_t i = 0; i < seen.size(); i++)
            EXPECT_EQ(seen[i].data, Pattern(1000, int(i)));
        EXPECT_EQ(c.end == TarReader::ArchiveFailed, !reader.GetError().isEmpty());
        if (c.maxBytes >= 0) {
            EXPECT_LE(reader.GetBytesRead(), c.maxBytes + (256 << 10));
        }
    }

    // A FIFO or a folder in place of the archive is refused at once.
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("fifo.tessel")).constData(), 0600), 0);
    QDir().mkdir(Path("folder.tessel"));
    for (const char* name : {"fifo.tessel", "folder.tessel", "missing.tessel"}) {
        TarReader reader;
        EXPECT_FALSE(reader.Open(Path(name))) << name;
        TarReader::Member member;
        EXPECT_EQ(reader.Next(member), TarReader::ArchiveFailed) << name;
    }
}

namespace {

// The archive with its first header made of the given type and size field,
// its checksum made anew.
QByteArray WithFirstHeader(QByteArray tar, char type, const QByteArray& sizeField)
{
    tar[156] = type;
    tar.replace(124, 12, sizeField);
    tar.replace(148, 8, QByteArray(8, ' '));
    unsigned int sum = 0;
    for (int i = 0; i < 512; i++)
        sum += (unsigned char)tar[i];
    tar.replace(148, 8, QString::asprintf("%06o", sum).toLatin1() + QByteArray("\0 ", 2));
    return tar;
}

QByteArray Base256(qint64 size)
{
    QByteArray field(12, '\0');
    field[0] = char(0x80);
    for (int i = 11; i > 0; i--, size >>= 8)
        field[i] = char(size & 0xff);
    return field;
}

} // namespace

// A size no file can have, from 2^60 bytes up to 2^63 - 1 in base 256, is
// damage wherever a header gives it: in a pax, global, long name or long
// link header as much as in any member's. Reading stops at that header,
// and the size is never added to.
TEST_F(TarReaderTest, ImpossibleSizesAreDamage)
{
    TarBuilder builder;
    builder.AddFile("FILE00000000", "x");
    builder.AddFile("after", "after");
    const QByteArray tar = builder.Bytes();
    for (char type : {'0', 'x', 'g', 'K', 'L', 'S', '5', '2'}) {
        for (qint64 size : {(1LL << 60) + 1, std::numeric_limits<qint64>::max()}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", size " << size);
            ASSERT_TRUE(WriteAll(Path("impossible.tessel"), Gzip(WithFirstHeader(tar, type, Base256(size)))));
            TarReader reader;
            ASSERT_TRUE(reader.Open(Path("impossible.tessel")));
            std::vector<Seen> seen;
            EXPECT_EQ(Walk(reader, seen), TarReader::ArchiveFailed);
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(reader.GetError(), "a member size is damaged");
        }
    }
    // The largest size there can be is a size: such a member is read until
    // the archive ends within it.
    ASSERT_TRUE(WriteAll(Path("largest.tessel"), Gzip(WithFirstHeader(tar, '0', Base256(1LL << 60)))));
    TarReader reader;
    ASSERT_TRUE(reader.Open(Path("largest.tessel")));
    TarReader::Member member;
    ASSERT_EQ(reader.Next(member), TarReader::MemberRead);
    EXPECT_EQ(member.size, 1LL << 60);
    EXPECT_EQ(reader.Next(member), TarReader::ArchiveFailed);
    EXPECT_EQ(reader.GetError(), "the archive ends within a member");
}

// The name the system tar would extract into the unpack directory itself:
// "./" repeated before a plain name goes, every other form stays as it is.
TEST_F(TarReaderTest, NamesAsTheSystemTarExtractsThem)
{
    const struct
    {
        std::string raw, handed;
    } cases[] = {
        {"./ControlFile", "ControlFile"},
        {"././FILE00000000", "FILE00000000"},
        {"./.hidden", ".hidden"},
        {"./", "./"},
        {"././", "././"},
        {"./.", "./."},
        {"./..", "./.."},
        {"././../FILE00000000", "././../FILE00000000"},
        {".//ControlFile", ".//ControlFile"},
        {"./a/ControlFile", "./a/ControlFile"},
        {"./ControlFile/", "./ControlFile/"},
        {"a/./ControlFile", "a/./ControlFile"},
        {"/./ControlFile", "/./ControlFile"},
        {".ControlFile", ".ControlFile"},
    };
    TarBuilder builder;
    for (const auto& c : cases)
        builder.AddFile(c.raw, "x");
    // A pax path is taken the same way.
    builder.AddPax(TarBuilder::PaxRecord("path", "././Icon.tif"));
    builder.AddFile("PaxHeaderName", "x");
    ASSERT_TRUE(builder.WriteGzip(Path("names.tessel")));
    std::vector<Seen> seen = WalkFile(Path("names.tessel"));
    ASSERT_EQ(seen.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(seen[i].name, cases[i].handed) << cases[i].raw;
    EXPECT_EQ(seen.back().name, "Icon.tif");
}

namespace {

using SparseMap = std::vector<std::pair<qint64, qint64>>;

// The file a map stands for: its segments' data in order, zeros elsewhere.
QByteArray ExpandSparse(qint64 realSize, const SparseMap& map, const QByteArray& data)
{
    QByteArray file(qsizetype(realSize), '\0');
    qsizetype at = 0;
    for (const auto& segment : map) {
        file.replace(qsizetype(segment.first), qsizetype(segment.second), data.mid(at, qsizetype(segment.second)));
        at += qsizetype(segment.second);
    }
    return file;
}

QByteArray Padded(const QByteArray& data)
{
    return data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

// A pax 1.0 map as it starts the data: decimal lines, padded to a block.
QByteArray PaxDataMap(const SparseMap& map)
{
    QByteArray text = QByteArray::number(qsizetype(map.size())) + "\n";
    for (const auto& segment : map)
        text += QByteArray::number(segment.first) + "\n" + QByteArray::number(segment.second) + "\n";
    return Padded(text);
}

// Pax 0.1 records: the real size (none when negative) and the map as a list.
QByteArray PaxSparse01(qint64 realSize, const SparseMap& map)
{
    QByteArray list;
    for (const auto& segment : map)
        list += (list.isEmpty() ? "" : ",") + QByteArray::number(segment.first) + ","
                + QByteArray::number(segment.second);
    return (realSize >= 0 ? TarBuilder::PaxRecord("GNU.sparse.size", QByteArray::number(realSize)) : QByteArray())
           + TarBuilder::PaxRecord("GNU.sparse.map", list);
}

} // namespace

// Sparse members in each of GNU's forms read as the files they stand for:
// holes at either end, adjacent segments, maps over extension blocks, no
// data at all. A map out of order, overlapping, beyond the file or not
// matching the data stored is damage; a form not known is no plain file.
TEST_F(TarReaderTest, SparseMembersReadAsTheirFiles)
{
    SparseMap many;
    for (int i = 0; i < 30; i++)
        many.push_back({i * 100 + 50, 10});
    const SparseMap middle = {{4096, 1000}, {10000, 0}};
    enum Form { Gnu, Pax00, Pax01, Pax10, Pax10Raw };
    const struct
    {
        const char* what;
        Form form;
        qint64 realSize;
        SparseMap map;
        qint64 stored; // data bytes stored; -1: what the map holds
        QByteArray extra; // more pax records, or the raw 1.0 map
        const char* outcome; // "read", "damaged" or "unknown"
    } cases[] = {
        {"holes at both ends", Gnu, 10000, middle, -1, "", "read"},
        {"adjacent segments", Gnu, 1512, {{0, 512}, {512, 700}, {1212, 300}}, -1, "", "read"},
        {"data to the end", Gnu, 3000, {{1000, 2000}}, -1, "", "read"},
        {"a map over extension blocks", Gnu, 3000, many, -1, "", "read"},
        {"holes only", Gnu, 5000, {}, -1, "", "read"},
        {"a last hole with no closing entry", Gnu, 9000, {{0, 100}}, -1, "", "read"},
        {"overlapping", Gnu, 1000, {{0, 100}, {50, 100}}, -1, "", "damaged"},
        {"out of order", Gnu, 1000, {{500, 10}, {0, 10}}, -1, "", "damaged"},
        {"beyond the file", Gnu, 1000, {{900, 200}}, -1, "", "damaged"},
        {"more data than the map", Gnu, 1000, {{0, 100}}, 612, "", "damaged"},
        {"less data than the map", Gnu, 1000, {{0, 600}}, 100, "", "damaged"},
        {"a file beyond any disk", Gnu, 1LL << 62, {}, -1, "", "damaged"},
        {"0.0", Pax00, 10000, middle, -1, "", "read"},
        {"0.0, a size before its offset", Pax00, 10000, middle, -1,
         TarBuilder::PaxRecord("GNU.sparse.numbytes", "5"), "damaged"},
        {"0.0, a count that does not fit", Pax00, 10000, middle, -1,
         TarBuilder::PaxRecord("GNU.sparse.numblocks", "3"), "damaged"},
        {"0.1", Pax01, 10000, middle, -1, "", "read"},
        {"0.1, overlapping", Pax01, 1000, {{0, 100}, {99, 1}}, -1, "", "damaged"},
        {"0.1, an odd list", Pax01, 1000, {}, 0, TarBuilder::PaxRecord("GNU.sparse.map", "0,10,100"), "damaged"},
        {"0.1, a number too long", Pax01, 1000, {}, 0,
         TarBuilder::PaxRecord("GNU.sparse.map", "0,1000000000000000000"), "damaged"},
        {"0.1, no real size", Pax01, -1, {{0, 10}}, -1, "", "damaged"},
        {"1.0", Pax10, 10000, middle, -1, "", "read"},
        {"1.0, holes only", Pax10, 70000, {{70000, 0}}, -1, "", "read"},
        {"1.0, a map over blocks", Pax10, 3000, many, -1, "", "read"},
        {"1.0, beyond the file", Pax10, 1000, {{990, 20}}, -1, "", "damaged"},
        {"1.0, too many segments", Pax10Raw, 1000, {}, 0, "2000000\n", "damaged"},
        {"1.0, not a number", Pax10Raw, 1000, {}, 0, "1\n0\n1x\n", "damaged"},
        {"1.0, a number not ended", Pax10Raw, 1000, {}, 0, "1\n0\n1", "damaged"},
        {"1.0, a map cut by the data's end", Pax10Raw, 1000, {}, 0,
         ("200\n" + QByteArray("0\n0\n").repeated(200)).left(512), "damaged"},
        {"1.0, no map at all", Pax10Raw, 1000, {}, 0, "", "damaged"},
        {"version 2", Pax10, 1000, {{0, 10}}, -1, TarBuilder::PaxRecord("GNU.sparse.major", "2"), "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qint64 held = 0;
        for (const auto& segment : c.map)
            held += segment.second;
        const QByteArray data = Pattern(int(c.stored >= 0 ? c.stored : held), 7);
        const QByteArray size = QByteArray::number(c.realSize);
        TarBuilder builder;
        switch (c.form) {
        case Gnu: builder.AddGnuSparse("./FILE00000001", c.realSize, c.map, data); break;
        case Pax00: {
            QByteArray records = TarBuilder::PaxRecord("GNU.sparse.size", size)
                                 + TarBuilder::PaxRecord("GNU.sparse.numblocks", QByteArray::number(c.map.size()));
            for (const auto& segment : c.map)
                records += TarBuilder::PaxRecord("GNU.sparse.offset", QByteArray::number(segment.first))
                           + TarBuilder::PaxRecord("GNU.sparse.numbytes", QByteArray::number(segment.second));
            builder.AddPax(records + c.extra);
            builder.AddFile("FILE00000001", data);
            break;
        }
        case Pax01:
            builder.AddPax(PaxSparse01(c.realSize, c.map)
                           + TarBuilder::PaxRecord("GNU.sparse.name", "./FILE00000001") + c.extra);
            builder.AddFile("GNUSparseFile.0/FILE00000001", data);
            break;
        case Pax10:
        case Pax10Raw:
            builder.AddPax(TarBuilder::PaxRecord("GNU.sparse.major", "1")
                           + TarBuilder::PaxRecord("GNU.sparse.minor", "0")
                           + TarBuilder::PaxRecord("GNU.sparse.name", "FILE00000001")
                           + TarBuilder::PaxRecord("GNU.sparse.realsize", size)
                           + (c.form == Pax10 ? c.extra : QByteArray()));
            builder.AddFile("GNUSparseFile.0/FILE00000001",
                            (c.form == Pax10 ? PaxDataMap(c.map) : Padded(c.extra)) + data);
            break;
        }
        builder.AddFile("after", Pattern(700, 8));
        ASSERT_TRUE(builder.WriteGzip(Path("sparse.tessel")));

        TarReader reader;
        ASSERT_TRUE(reader.Open(Path("sparse.tessel")));
        std::vector<Seen> seen;
        const std::string outcome = c.outcome;
        EXPECT_EQ(Walk(reader, seen), outcome == "damaged" ? TarReader::ArchiveFailed : TarReader::ArchiveEnd);
        if (outcome == "damaged") {
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(reader.GetError(), "a sparse map is damaged");
            continue;
        }
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].name, "FILE00000001");
        EXPECT_EQ(seen[0].regular, outcome == "read");
        if (outcome == "read") {
            EXPECT_EQ(seen[0].size, c.realSize);
            EXPECT_EQ(seen[0].data, ExpandSparse(c.realSize, c.map, data));
        }
        EXPECT_EQ(seen[1].data, Pattern(700, 8));
    }
}

// A sparse member is passed over as it lies: a file of 200 GB in a few
// blocks costs nothing until its data are asked for.
TEST_F(TarReaderTest, PassingASparseMemberReadsOnlyWhatIsStored)
{
    const qint64 huge = 200LL << 30;
    TarBuilder builder;
    builder.AddGnuSparse("ControlFile", huge, {{0, 5}, {huge, 0}}, "hello");
    builder.AddFile("after", "after");
    ASSERT_TRUE(builder.WriteGzip(Path("huge.tessel")));
    TarReader reader;
    ASSERT_TRUE(reader.Open(Path("huge.tessel")));
    TarReader::Member member;
    ASSERT_EQ(reader.Next(member), TarReader::MemberRead);
    EXPECT_TRUE(member.regular && member.sparse);
    EXPECT_EQ(member.size, huge);
    const char* data = nullptr;
    ASSERT_EQ(reader.ReadChunk(data), 5);
    EXPECT_EQ(QByteArray(data, 5), "hello");
    ASSERT_GT(reader.ReadChunk(data), 0);
    EXPECT_EQ(data[0], 0);
    ASSERT_EQ(reader.Next(member), TarReader::MemberRead);
    EXPECT_EQ(member.name, "after");
    EXPECT_LT(reader.GetBytesRead(), 8192);
}
