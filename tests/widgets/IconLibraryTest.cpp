#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

#include "IconLibrary.h"
#include "IconLibraryMemoryData.h"
#include "PixelBuffer.h"
#include "WidgetTestApp.h"

namespace {

// Pixmaps need a GUI application; the tests run on the offscreen platform.
// The one the other widget tests share, whichever of them runs first.
class IconGuiTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(PlainTestApp(), nullptr); }
};

class IconLibraryBuiltIn : public IconGuiTest
{
};

class IconLibraryTable : public IconGuiTest
{
};

struct NamedSize
{
    const char* name;
    int width, height;
};

// The icons of the program in table order with the sizes its users expect.
const NamedSize BuiltInIcons[] = {
    {"GraphEllipse", 48, 48}, {"MirrorX", 48, 48}, {"MirrorY", 48, 48}, {"Rotate90", 48, 48},
    {"Rotate180", 48, 48}, {"Rotate270", 48, 48}, {"RotateFree", 48, 48}, {"Filter", 48, 48},
    {"Brush", 48, 48}, {"Sun", 48, 48}, {"Fill", 48, 48}, {"Saturation", 48, 48},
    {"Tessel", 152, 160}, {"GraphCircle", 48, 48}, {"GraphConstruct", 48, 48}, {"GraphFree", 48, 48},
    {"GraphLine", 48, 48}, {"GraphPoint", 48, 48}, {"GraphQuadrat", 48, 48}, {"GraphRectangle", 48, 48},
    {"Speckle", 48, 48}, {"Airbrush", 48, 48}, {"Smear", 48, 48}, {"Comic", 48, 48},
    {"Undo", 32, 32}, {"Redo", 32, 32}, {"ColorSelect", 32, 32}, {"ZoomIn", 32, 32},
    {"ZoomOut", 32, 32}, {"Info", 64, 64}, {"DefaultIcon", 64, 64}, {"Snapshot", 32, 32},
    {"CopyBrush", 48, 48}, {"Mosaic", 48, 48}, {"Recolor", 48, 48}, {"Hardcopy", 32, 32},
    {"ColorReduce", 48, 48}, {"BrushStyleCircle", 20, 20}, {"BrushStyleSquare", 20, 20},
    {"BrushStyleVertical", 20, 20}, {"BrushStyleHorizontal", 20, 20}, {"BrushStyleNWSE", 20, 20},
    {"BrushStyleSWNE", 20, 20}, {"BrushStyleFree", 20, 20}, {"BlackWhite", 48, 48}, {"Quillwork", 48, 48},
};
const int BuiltInCount = sizeof(BuiltInIcons) / sizeof(BuiltInIcons[0]);

// Little-endian table writer for hand-made tables.
struct TableBytes
{
    std::vector<unsigned char> bytes;
    void Int(unsigned int v)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back((unsigned char)(v >> (8 * i)));
    }
    void Name(const char* name, size_t length)
    {
        // A field of 64 bytes, padded with zeros.
        for (size_t i = 0; i < 64; i++)
            bytes.push_back(i < length ? (unsigned char)name[i] : 0);
    }
};

// A table of one icon of the given size (pixel i has value i), written by
// hand; without pixels only the record's head is there.
TableBytes OneIconTable(const char* name, unsigned int width, unsigned int height, bool withPixels)
{
    TableBytes t;
    t.Int(1);
    t.Name(name, std::strlen(name));
    t.Int(72);
    t.Int(width);
    t.Int(height);
    for (unsigned int i = 0; withPixels && i < width * height; i++)
        t.Int(i);
    return t;
}

int CountKeyPixels(PixelBuffer* image)
{
    int n = 0;
    for (int y = 0; y < image->GetHeight(); y++)
        for (int x = 0; x < image->GetWidth(); x++)
            n += image->Get(x, y) == IconLibrary::KeyColor;
    return n;
}

TEST_F(IconLibraryBuiltIn, TableHoldsEveryIconInOrderWithItsSizeAndNoGaps)
{
    const unsigned char* table = IconLibraryMemoryData;
    ASSERT_EQ(IconLibrary::ReadInt(table), (unsigned int)BuiltInCount);
    unsigned int expectedOffset = 4 + 68 * BuiltInCount;
    EXPECT_EQ(expectedOffset, 3132u);
    for (int i = 0; i < BuiltInCount; i++) {
        const unsigned char* record = table + 4 + 68 * i;
        SCOPED_TRACE(BuiltInIcons[i].name);
        EXPECT_STREQ(reinterpret_cast<const char*>(record), BuiltInIcons[i].name);
        for (size_t k = std::strlen(BuiltInIcons[i].name); k < 64; k++)
            EXPECT_EQ(record[k], 0) << "padding byte " << k;
        unsigned int offset = IconLibrary::ReadInt(record + 64);
        EXPECT_EQ(offset, expectedOffset);
        EXPECT_EQ(IconLibrary::ReadInt(table + offset), (unsigned int)BuiltInIcons[i].width);
        EXPECT_EQ(IconLibrary::ReadInt(table + offset + 4), (unsigned int)BuiltInIcons[i].height);
        expectedOffset = offset + 8 + 4 * BuiltInIcons[i].width * BuiltInIcons[i].height;
    }
    EXPECT_EQ(expectedOffset, 440684u);
    EXPECT_EQ(IconLibraryMemoryDataSize, 440684u);
}

TEST_F(IconLibraryBuiltIn, EveryIconLoadsAsThirtyTwoBitBufferWithUsedPixelMaskOnly)
{
    IconLibrary library(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    EXPECT_TRUE(library.IsTableMode());
    EXPECT_EQ(library.GetCount(), BuiltInCount);
    for (const NamedSize& icon : BuiltInIcons) {
        SCOPED_TRACE(icon.name);
        std::unique_ptr<PixelBuffer> image(library.GetIcon(icon.name));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), icon.width);
        EXPECT_EQ(image->GetHeight(), icon.height);
        EXPECT_EQ(image->GetDepth(), 32);
        EXPECT_NE(image->GetUsedPixelMask(), nullptr);
        EXPECT_EQ(image->GetSelectionMask(), nullptr);
        EXPECT_EQ(image->GetSafetyMask(), nullptr);
        // Only the autosave notice's picture and the kernel filter button are
        // drawn with transparent pixels; the others show as they are.
        bool keyed = std::strcmp(icon.name, "Info") == 0 || std::strcmp(icon.name, "Quillwork") == 0;
        int keys = CountKeyPixels(image.get());
        if (keyed)
            EXPECT_GT(keys, 0);
        else
            EXPECT_EQ(keys, 0);
        for (int y = 0; y < image->GetHeight(); y++)
            for (int x = 0; x < image->GetWidth(); x++)
                ASSERT_EQ(image->Get(x, y) >> 24, 0u) << "top byte at " << x << "," << y;

        std::unique_ptr<QPixmap> pixmap(library.GetPixmap(icon.name, IconLibrary::KeyColor));
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(pixmap->size(), QSize(icon.width, icon.height));
        EXPECT_FALSE(pixmap->hasAlpha());
    }
}

TEST_F(IconLibraryBuiltIn, TableCarriesThePicturesOfTheIconFiles)
{
    // The build turns data/icons into the table; it must not alter a pixel.
    // CTest names the source tree: __FILE__ can be relative to the build directory.
    QDir icons(QString::fromLocal8Bit(qgetenv("TESSEL_SOURCE_DIR")) + "/data/icons");
    IconLibrary library(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    for (const NamedSize& icon : BuiltInIcons) {
        SCOPED_TRACE(icon.name);
        QImage file(icons.filePath(QString(icon.name) + ".png"));
        ASSERT_FALSE(file.isNull());
        file = file.convertToFormat(QImage::Format_RGB32);
        std::unique_ptr<PixelBuffer> image(library.GetIcon(icon.name));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(QSize(image->GetWidth(), image->GetHeight()), file.size());
        for (int y = 0; y < file.height(); y++)
            for (int x = 0; x < file.width(); x++)
                ASSERT_EQ(image->Get(x, y), file.pixel(x, y) & 0xffffff) << x << "," << y;
    }
}

TEST_F(IconLibraryBuiltIn, FreeBrushFigureIsTheDarkPartOfItsIcon)
{
    // The paint panel takes the dark pixels of this icon as its first free figure.
    IconLibrary library(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    std::unique_ptr<PixelBuffer> icon(library.GetIcon("BrushStyleFree"));
    ASSERT_NE(icon, nullptr);
    int dark = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            Pixel p = icon->Get(x, y);
            dark += PixelRed(p) + PixelGreen(p) + PixelBlue(p) <= 384;
        }
    EXPECT_GT(dark, 40);
    EXPECT_LT(dark, 300);
}

TEST_F(IconLibraryBuiltIn, UnknownNamesGiveNull)
{
    IconLibrary library(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    const char* unknown[] = {"tessel", "TESSEL", "Tessel ", "Tesse", "", "NoSuchIcon",
                             "BrushStyleFreeAndMore", "\xc3\x84pfel"};
    for (const char* name : unknown) {
        SCOPED_TRACE(name);
        QString text = QString::fromUtf8(name);
        EXPECT_EQ(library.GetIcon(text), nullptr);
        EXPECT_EQ(library.GetPixmap(text, 0xff0000), nullptr);
        EXPECT_EQ(library.GetImage(text), nullptr);
    }
    EXPECT_EQ(library.GetIcon(QString(70, QChar('x'))), nullptr);
}

TEST_F(IconLibraryBuiltIn, PixmapReplacesExactlyTheKeyPixels)
{
    IconLibrary library(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    for (const char* name : {"Info", "Quillwork", "Tessel"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QImage> stored(library.GetImage(name));
        ASSERT_NE(stored, nullptr);
        for (unsigned int background : {0x123456u, IconLibrary::KeyColor}) {
            std::unique_ptr<QPixmap> pixmap(library.GetPixmap(name, background));
            ASSERT_NE(pixmap, nullptr);
            QImage shown = pixmap->toImage();
            ASSERT_EQ(shown.size(), stored->size());
            int replaced = 0;
            for (int y = 0; y < shown.height(); y++)
                for (int x = 0; x < shown.width(); x++) {
                    unsigned int original = stored->pixel(x, y) & 0xffffff;
                    unsigned int expected = original == IconLibrary::KeyColor ? background : original;
                    replaced += original == IconLibrary::KeyColor;
                    ASSERT_EQ(shown.pixel(x, y) & 0xffffff, expected) << x << "," << y;
                }
            if (std::strcmp(name, "Tessel") == 0)
                EXPECT_EQ(replaced, 0);
            else
                EXPECT_GT(replaced, 0);
        }
    }
}

TEST_F(IconLibraryBuiltIn, ImageAndIconCarryTheSamePixels)
{
    IconLibrary library(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    std::unique_ptr<PixelBuffer> icon(library.GetIcon("Sun"));
    std::unique_ptr<QImage> image(library.GetImage("Sun"));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->size(), QSize(48, 48));
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 48; x++)
            ASSERT_EQ(image->pixel(x, y) & 0xffffff, icon->Get(x, y));
    // Each call decodes anew: the copies are independent.
    icon->SetRaw(0, 0, 0x123456);
    std::unique_ptr<PixelBuffer> again(library.GetIcon("Sun"));
    EXPECT_EQ(again->Get(0, 0), image->pixel(0, 0) & 0xffffff);
}

TEST_F(IconLibraryTable, RecordsTooLargeOrOutsideTheTableAreNotUsed)
{
    struct Case
    {
        const char* what;
        unsigned int width, height;
        int cut;          // bytes removed from the end of the table
        bool withLength;  // whether the library is told the table's length
        bool loads;
    };
    const Case cases[] = {
        {"1000 wide is the limit", 1000, 1, 0, true, true},
        {"1001 wide", 1001, 1, 0, true, false},
        {"1001 high", 1, 1001, 0, true, false},
        {"huge width", 0xffffffffu, 1, 0, false, false},
        {"pixels past the end", 4, 4, 4, true, false},
        {"whole table, unchecked", 3, 2, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sizes that must never be read get no pixels at all.
        bool small = (unsigned long long)c.width * c.height <= 1000000ull;
        TableBytes t = OneIconTable("A", c.width, c.height, small);
        t.bytes.resize(t.bytes.size() - c.cut);
        IconLibrary library(t.bytes.data(), c.withLength ? (unsigned int)t.bytes.size() : 0);
        std::unique_ptr<PixelBuffer> icon(library.GetIcon("A"));
        EXPECT_EQ(icon != nullptr, c.loads);
        if (icon) {
            EXPECT_EQ(icon->GetWidth(), (int)c.width);
            EXPECT_EQ(icon->GetHeight(), (int)c.height);
            EXPECT_EQ(icon->Get((int)c.width - 1, (int)c.height - 1), c.width * c.height - 1);
        }
    }
}

TEST_F(IconLibraryTable, DirectoryIsSearchedByExactNameFirstMatchWinning)
{
    TableBytes t;
    t.Int(3);
    t.Name("Dup", 3);
    t.Int(4 + 3 * 68);
    t.Name("Dup", 3);
    t.Int(4 + 3 * 68 + 12);
    // A name filling all 64 bytes has no terminator and matches nothing.
    t.Name("0123456789012345678901234567890123456789012345678901234567890123", 64);
    t.Int(4 + 3 * 68);
    for (unsigned int value : {1u, 1u, 0xaaaaaau, 1u, 1u, 0xbbbbbbu}) // two 1 x 1 icons
        t.Int(value);
    IconLibrary library(t.bytes.data(), (unsigned int)t.bytes.size());
    std::unique_ptr<PixelBuffer> icon(library.GetIcon("Dup"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Get(0, 0), 0xaaaaaau);
    EXPECT_EQ(library.GetIcon("dup"), nullptr);
    EXPECT_EQ(library.GetIcon("0123456789012345678901234567890123456789012345678901234567890123"), nullptr);
    EXPECT_EQ(library.GetIcon("012345678901234567890123456789012345678901234567890123456789012"), nullptr);

    // A count that claims more records than the table holds is not believed.
    t.bytes[0] = 200;
    IconLibrary overcounted(t.bytes.data(), (unsigned int)t.bytes.size());
    EXPECT_EQ(overcounted.GetCount(), 0);
    EXPECT_EQ(overcounted.GetIcon("Dup"), nullptr);
}

TEST_F(IconLibraryTable, BuilderOperationsDoNothingInTableMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(0xff102030);
    ASSERT_TRUE(one.save(dir.filePath("one.png")));
    IconLibrary library(IconLibraryMemoryData, IconLibraryMemoryDataSize);
    EXPECT_FALSE(library.AddIconFromFile("One", dir.filePath("one.png")));
    EXPECT_EQ(library.GetCount(), BuiltInCount);
    EXPECT_EQ(library.GetIcon("One"), nullptr);
    EXPECT_EQ(library.SaveToCFile(dir.filePath("table.inc")), -1);
    EXPECT_FALSE(QFile::exists(dir.filePath("table.inc")));
}

// Builder mode ------------------------------------------------------------

class IconLibraryBuilder : public IconGuiTest
{
protected:
    void SetUp() override
    {
        IconGuiTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }

    // Writes an RGB PNG whose pixel (x, y) is pixel(x, y).
    QString WritePng(const QString& name, int width, int height, unsigned int (*pixel)(int, int))
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                image.setPixel(x, y, 0xff000000u | pixel(x, y));
        QString path = m_dir.filePath(name + ".png");
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QString ReadText(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromLatin1(file.readAll());
    }

    // The bytes of the array in a generated source text.
    static std::vector<unsigned char> ParseTable(const QString& text)
    {
        std::vector<unsigned char> bytes;
        QRegularExpression hex("0x([0-9a-f]{2})");
        for (auto it = hex.globalMatch(text); it.hasNext();)
            bytes.push_back((unsigned char)it.next().captured(1).toUInt(nullptr, 16));
        return bytes;
    }

    QTemporaryDir m_dir;
};

unsigned int ColourRamp(int x, int y) { return MakePixel(x * 40, y * 50, 255 - x * 20); }
unsigned int Checker(int x, int y) { return ((x + y) & 1) ? IconLibrary::KeyColor : 0xfedcba; }
unsigned int Dark(int, int) { return 0x000000; }

TEST_F(IconLibraryBuilder, OneTinyIconIsWrittenAsTheExactSourceText)
{
    QString png = WritePng("A", 2, 1, [](int x, int) { return x ? 0x0000ffu : 0x112233u; });
    IconLibrary builder(nullptr);
    EXPECT_FALSE(builder.IsTableMode());
    ASSERT_TRUE(builder.AddIconFromFile("A", png));
    QString out = m_dir.filePath("table.inc");
    ASSERT_EQ(builder.SaveToCFile(out), 0);

    // count 1, "A" padded to 64 bytes, offset 72, width 2, height 1, two pixels
    std::vector<QString> bytes = {"0x01", "0x00", "0x00", "0x00", "0x41"};
    for (int i = 1; i < 64; i++)
        bytes.push_back("0x00");
    for (const char* b : {"0x48", "0x00", "0x00", "0x00", "0x02", "0x00", "0x00", "0x00", "0x01", "0x00",
                          "0x00", "0x00", "0x33", "0x22", "0x11", "0x00", "0xff", "0x00", "0x00", "0x00"})
        bytes.push_back(b);
    ASSERT_EQ(bytes.size(), 88u);
    QString expected = "// this is an automatic generated file\n"
                       "// Do not edit by hand\n"
                       "\n"
                       "unsigned char IconLibraryMemoryData[] = { \n";
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i > 0)
            expected += (i % 32 == 0) ? ",\n" : ",";
        expected += bytes[i];
    }
    expected += "\n};\n";
    EXPECT_EQ(ReadText(out), expected);
}

TEST_F(IconLibraryBuilder, RoundTripReadsBackEveryPixel)
{
    struct Source
    {
        const char* name;
        int width, height;
        unsigned int (*pixel)(int, int);
    };
    const Source sources[] = {{"Gradient", 7, 5, ColourRamp}, {"Keyed", 4, 6, Checker}, {"Dot", 1, 1, Dark}};
    IconLibrary builder(nullptr);
    for (const Source& s : sources)
        ASSERT_TRUE(builder.AddIconFromFile(s.name, WritePng(s.name, s.width, s.height, s.pixel)));
    EXPECT_EQ(builder.GetCount(), 3);
    QString out = m_dir.filePath("table.inc");
    ASSERT_EQ(builder.SaveToCFile(out), 0);

    std::vector<unsigned char> table = ParseTable(ReadText(out));
    ASSERT_EQ(table.size(), 4u + 3 * 68 + (8 + 4 * 35) + (8 + 4 * 24) + (8 + 4));
    IconLibrary reader(table.data(), (unsigned int)table.size());
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        std::unique_ptr<PixelBuffer> fromTable(reader.GetIcon(s.name));
        std::unique_ptr<PixelBuffer> fromBuilder(builder.GetIcon(s.name));
        ASSERT_NE(fromTable, nullptr);
        ASSERT_NE(fromBuilder, nullptr);
        ASSERT_EQ(fromTable->GetWidth(), s.width);
        ASSERT_EQ(fromTable->GetHeight(), s.height);
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++) {
                ASSERT_EQ(fromTable->Get(x, y), s.pixel(x, y)) << x << "," << y;
                ASSERT_EQ(fromBuilder->Get(x, y), s.pixel(x, y)) << x << "," << y;
            }
    }
}

TEST_F(IconLibraryBuilder, ManyIconsLongNamesAndCopies)
{
    QString png = WritePng("dot", 1, 1, Dark);
    IconLibrary builder(nullptr);
    // Past the first 64 slots the entry array grows; every icon stays reachable.
    for (int i = 0; i < 70; i++)
        ASSERT_TRUE(builder.AddIconFromFile(QString("Icon%1").arg(i), png));
    QString longName(70, QChar('n'));
    ASSERT_TRUE(builder.AddIconFromFile(longName, png));
    EXPECT_EQ(builder.GetCount(), 71);
    for (int i = 0; i < 70; i++)
        EXPECT_NE(std::unique_ptr<PixelBuffer>(builder.GetIcon(QString("Icon%1").arg(i))), nullptr) << i;
    // A long name is kept as its first 62 characters.
    EXPECT_EQ(builder.GetIcon(longName), nullptr);
    EXPECT_NE(std::unique_ptr<PixelBuffer>(builder.GetIcon(longName.left(62))), nullptr);

    // What GetIcon hands out is a copy the caller may change.
    std::unique_ptr<PixelBuffer> copy(builder.GetIcon("Icon3"));
    copy->SetRaw(0, 0, 0xffffff);
    EXPECT_EQ(std::unique_ptr<PixelBuffer>(builder.GetIcon("Icon3"))->Get(0, 0), 0u);
    EXPECT_EQ(builder.GetIcon("Icon70"), nullptr);
}

TEST_F(IconLibraryBuilder, FilesThatDoNotLoadAndOutputThatCannotBeWritten)
{
    IconLibrary builder(nullptr);
    QFile text(m_dir.filePath("broken.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    EXPECT_FALSE(builder.AddIconFromFile("Missing", m_dir.filePath("missing.png")));
    EXPECT_FALSE(builder.AddIconFromFile("Broken", m_dir.filePath("broken.png")));
    EXPECT_EQ(builder.GetCount(), 0);
    EXPECT_EQ(builder.GetIcon("Missing"), nullptr);

    ASSERT_TRUE(builder.AddIconFromFile("Dot", WritePng("dot", 1, 1, Dark)));
    EXPECT_EQ(builder.SaveToCFile(m_dir.filePath("no/such/directory/table.inc")), -1);
}

} // namespace
