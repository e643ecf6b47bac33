// A pixel buffer's structure in documents: the lines written, the entries
// numbered depth first, and reading in any order, past unknown keys, and
// from hostile documents.
#include "PixelBuffer.h"
#include "FileLoader.h"
#include "ImageFileFixtures.h"
#include "TesselFileWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {

using Image = std::unique_ptr<PixelBuffer>;

// Each test gets its own temporary directory, so the documents and extracted entries of one test
// never meet those of another; the directory goes away with the fixture.
class PixelBufferDocumentTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }

    // Writes a document whose content the function composes.
    QString Compose(const QString& name, const std::function<void(TesselFileWriter&)>& compose)
    {
        // The path is returned even when composing fails; the EXPECT records the failure and the
        // test goes on to its own checks.
        EXPECT_TRUE(Fixture::ComposeDocument(Path(name), compose));
        return Path(name);
    }
    // A TIFF entry of the document being written, named as the writer hands out.
    QString Entry(TesselFileWriter& writer, PixelBuffer* image)
    {
        QString name;
        // The writer returns the path to write the entry to and puts the entry's name in name. The
        // tests expect names in the order FILE00000000, FILE00000001 and so on, and the name, not
        // the path, is what goes into a Filename value.
        QString path = writer.GetNextFilename(name);
        FileLoader loader(nullptr);
        // SaveFileTiff gives 0 on success; a failure here would leave the structure naming an
        // entry with no picture.
        EXPECT_EQ(loader.SaveFileTiff(path, image), 0);
        return name;
    }
    QStringList ControlLines(const QString& document)
    {
        // Empty parts are skipped, so a trailing newline does not add an empty line to the
        // comparison.
        return QString::fromUtf8(Fixture::DocumentEntry(document, "ControlFile")).split('\n', Qt::SkipEmptyParts);
    }
    // Reads the first top-level structure as a buffer and the line after it.
    Image ReadFirst(const QString& document, QString* nextKey = nullptr)
    {
        TesselFileWriter writer;
        EXPECT_EQ(writer.OpenForRead(document), 0);
        QString key, value;
        bool isStart = false, isEnd = false;
        // The first line must open a structure; the PixelBuffer constructor then reads from the
        // line after it through the structure's closing line.
        EXPECT_EQ(writer.GetValue(key, value, isStart, isEnd), 0);
        EXPECT_TRUE(isStart);
        Image image(new PixelBuffer(&writer));
        if (nextKey) {
            nextKey->clear();
            // A further GetValue that does not return 0 leaves nextKey empty, which is how a test
            // checks that nothing follows the structure.
            if (writer.GetValue(key, value, isStart, isEnd) == 0)
                *nextKey = key;
        }
        writer.Close();
        return image;
    }
    static Image Photo(int width, int height, int depth)
    {
        Image image(new PixelBuffer(width, height, depth, false, false, false));
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                image->SetRaw(x, y, Fixture::PhotoPixel(x, y) ^ (unsigned int)(x * y));
        return image;
    }

    QTemporaryDir m_Dir;
};

TEST_F(PixelBufferDocumentTest, ABufferWithoutMasksWritesEightLines)
{
    Image image = Photo(3, 2, 32);
    QString document = Compose("plain.tessel", [&](TesselFileWriter& w) { image->WriteFile(&w, "Picture"); });
    // Eight lines: the opening line, width, height and depth, the entry name, both mask flags and
    // the closing line. A buffer with no masks writes no nested structures, and its one entry is
    // FILE00000000.
    EXPECT_EQ(ControlLines(document), QStringList({"Picture=PixelBuffer{", " Width=3", " Height=2", " Depth=32",
                                                   " Filename=FILE00000000", " UseSelectionMask=0",
                                                   " UseSafetyMask=0", " }"}));
    // The control file plus the single pixel entry; no mask entries are added.
    EXPECT_EQ(Fixture::DocumentMembers(document), QStringList({"ControlFile", "FILE00000000"}));
}

TEST_F(PixelBufferDocumentTest, TheMainImageWithAnActiveSelection)
{
    Image image(new PixelBuffer(640, 480, 32, true, false, false));
    image->SetSelectionMaskActive(true);
    QString document = Compose("main.tessel", [&](TesselFileWriter& w) { image->WriteFile(&w, "MainImage"); });
    // The selection mask is written as a nested structure one space deeper, with depth 1 and the
    // next entry, FILE00000001, before the owner's flags. The safety flag still appears as 0
    // though no safety mask exists.
    EXPECT_EQ(ControlLines(document),
              QStringList({"MainImage=PixelBuffer{", " Width=640", " Height=480", " Depth=32", " Filename=FILE00000000",
                           " SelectionMask=PixelBuffer{", "  Width=640", "  Height=480", "  Depth=1",
                           "  Filename=FILE00000001", "  UseSelectionMask=0", "  UseSafetyMask=0", "  }",
                           " UseSelectionMask=1", " UseSafetyMask=0", " }"}));
    // Any earlier file of that name is removed first, so the tag check reads only the entry just
    // extracted.
    QFile::remove(Path("entry.tif"));
    Fixture::WriteBytes(Path("entry.tif"), Fixture::DocumentEntry(document, "FILE00000001"));
    Fixture::TiffTags tags;
    ASSERT_TRUE(Fixture::ReadTiffTags(Path("entry.tif"), tags));
    // One bit per sample and photometric interpretation 1, which TIFF defines as BlackIsZero, the
    // form the 1-bit mask entry is saved in.
    EXPECT_EQ(tags.bits, 1);
    EXPECT_EQ(tags.photometric, 1);
}

TEST_F(PixelBufferDocumentTest, EveryMaskAndFlagComesBack)
{
    Image withSafety(new PixelBuffer(9, 7, 32, true, true, false));
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 9; x++)
            withSafety->SetRaw(x, y, Fixture::PhotoPixel(x, y));
    withSafety->GetSelectionMask()->SetRaw(2, 3, 1);
    withSafety->GetSelectionMask()->SetRaw(8, 6, 1);
    withSafety->GetSafetyMask()->SetRaw(0, 6, 1);
    withSafety->SetSafetyMaskActive(true);
    // A 32-bit used-pixel mask: stroke storage with its own flag layer.
    withSafety->CreateUsedPixelMask(32, true);
    PixelBuffer* used = withSafety->GetUsedPixelMask();
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 9; x++)
            used->SetRaw(x, y, Fixture::PhotoPixel(y, x));
    // The flag at (4,4) goes to the inner layer, not to the 32-bit words set above.
    withSafety->UsedPixelMaskSet(4, 4, 1);

    QString document = Compose("masks.tessel", [&](TesselFileWriter& w) { withSafety->WriteFile(&w, "MainImage"); });
    // Five entries numbered depth first: the image, its selection and safety masks, the 32-bit
    // used mask and, last, that mask's flag layer.
    EXPECT_EQ(Fixture::DocumentMembers(document),
              QStringList({"ControlFile", "FILE00000000", "FILE00000001", "FILE00000002", "FILE00000003",
                           "FILE00000004"}));
    QStringList lines = ControlLines(document);
    // Two spaces of indent put this structure inside the one-space UsedPixelMask, so it is the
    // flag layer, and its Filename three spaces deep is the last entry.
    EXPECT_TRUE(lines.contains("  UsedPixelMask=PixelBuffer{")) << lines.join("|").toStdString();
    EXPECT_TRUE(lines.contains("   Filename=FILE00000004"));

    QString next;
    Image back = ReadFirst(document, &next);
    ASSERT_TRUE(back->IsValid());
    // Compared both ways, since CompareBuffer with masks looks only at the masks its own side has.
    EXPECT_TRUE(back->CompareBuffer(withSafety.get(), true));
    EXPECT_TRUE(withSafety->CompareBuffer(back.get(), true));
    // Only the safety flag was set before writing; the selection flag comes back false though the
    // mask itself was written.
    EXPECT_FALSE(back->GetSelectionMaskActive());
    EXPECT_TRUE(back->GetSafetyMaskActive());
    ASSERT_NE(back->GetUsedPixelMask(), nullptr);
    EXPECT_EQ(back->GetUsedPixelMask()->GetDepth(), 32);
    EXPECT_EQ(back->UsedPixelMaskGet(4, 4), 1u);
    // The structure was the document's last line, so nothing follows it.
    EXPECT_EQ(next, QString());
}

TEST_F(PixelBufferDocumentTest, AnyOrderUnknownKeysAndStructuresReadTheSame)
{
    Image grey = Photo(6, 5, 8);
    Image mask(new PixelBuffer(6, 5, 1, false, false, false));
    mask->SetRaw(1, 1, 1);
    QString document = Compose("order.tessel", [&](TesselFileWriter& w) {
        w.StartStructure("MainImage", "PixelBuffer");
        // Filename comes before the size values here, so the reader must hold the entry name until
        // width, height and depth are known.
        w.AddValue("Filename", Entry(w, grey.get()));
        // An unknown key inside the structure is skipped.
        w.AddValue("Comment", "anything at all");
        // An unknown structure holding Width and a nested structure named Depth must be skipped
        // whole; were it read, it could change the image's width or depth.
        w.StartStructure("Foo", "Bar");
        w.AddValue("Width", 1);
        w.StartStructure("Depth", "PixelBuffer");
        w.FinishStructure();
        w.FinishStructure();
        w.AddValue("UseSelectionMask", 1);
        // The mask's own values come after its Filename and in reverse order.
        w.StartStructure("SelectionMask", "PixelBuffer");
        w.AddValue("Depth", 1);
        w.AddValue("Filename", Entry(w, mask.get()));
        w.AddValue("Height", 5);
        w.AddValue("Width", 6);
        w.FinishStructure();
        // The image's size comes last, after its mask.
        w.AddValue("Depth", 8);
        w.AddValue("Height", 5);
        w.AddValue("Width", 6);
        w.FinishStructure();
        // A line after the structure shows how far the reader consumed.
        w.AddValue("After", 1);
    });
    QString next;
    Image back = ReadFirst(document, &next);
    ASSERT_TRUE(back->IsValid());
    EXPECT_EQ(back->GetDepth(), 8);
    EXPECT_TRUE(back->CompareBuffer(grey.get(), false));
    ASSERT_NE(back->GetSelectionMask(), nullptr);
    EXPECT_TRUE(back->GetSelectionMask()->CompareBuffer(mask.get(), false));
    EXPECT_TRUE(back->GetSelectionMaskActive());
    // The reader stopped right after the MainImage structure's closing line.
    EXPECT_EQ(next, QString("After"));
}

TEST_F(PixelBufferDocumentTest, HostileStructuresGiveNoPixelsOrNoMask)
{
    Image image = Photo(4, 3, 32);
    Image wrongSize(new PixelBuffer(5, 3, 1, false, false, false));
    Image wrongDepth(new PixelBuffer(4, 3, 8, false, false, false));
    // Entry names that are not plain entries of the document.
    for (const char* name : {"../FILE00000000", "a/b", ".", "..", "/etc/passwd", "FILE1"}) {
        QString document = Compose("name.tessel", [&](TesselFileWriter& w) {
            w.StartStructure("MainImage", "PixelBuffer");
            // The entry is written, but its handed-out name is dropped, so only the odd name can
            // refer to it.
            Entry(w, image.get());
            w.AddValue("Width", 4);
            w.AddValue("Height", 3);
            w.AddValue("Depth", 32);
            w.AddValue("Filename", name);
            w.FinishStructure();
        });
        Image back = ReadFirst(document);
        // Each such name leaves the buffer invalid and 0 wide.
        EXPECT_FALSE(back->IsValid()) << name;
        EXPECT_EQ(back->GetWidth(), 0) << name;
        QFile::remove(document);
    }
    // Masks that do not fit their image are dropped; absurd sizes allocate
    // nothing.
    QString document = Compose("masks.tessel", [&](TesselFileWriter& w) {
        w.StartStructure("MainImage", "PixelBuffer");
        w.AddValue("Width", 4);
        w.AddValue("Height", 3);
        w.AddValue("Depth", 32);
        w.AddValue("Filename", Entry(w, image.get()));
        // A 5x3 selection mask for a 4x3 image and an 8-bit safety mask, neither of which fits.
        wrongSize->WriteFile(&w, "SelectionMask");
        wrongDepth->WriteFile(&w, "SafetyMask");
        // A used mask declaring 100000 x 100000 at depth 32 and naming an existing entry; it must
        // be dropped without its declared size being allocated.
        w.StartStructure("UsedPixelMask", "PixelBuffer");
        w.AddValue("Width", 100000);
        w.AddValue("Height", 100000);
        w.AddValue("Depth", 32);
        w.AddValue("Filename", "FILE00000000");
        w.FinishStructure();
        w.FinishStructure();
    });
    Image back = ReadFirst(document);
    ASSERT_TRUE(back->IsValid());
    EXPECT_TRUE(back->CompareBuffer(image.get(), false));
    EXPECT_EQ(back->GetSelectionMask(), nullptr);
    EXPECT_EQ(back->GetSafetyMask(), nullptr);
    EXPECT_EQ(back->GetUsedPixelMask(), nullptr);

    // Nesting far deeper than any real document is cut off, not followed
    // down the stack.
    document = Compose("deep.tessel", [&](TesselFileWriter& w) {
        // 3000 nested structures: the reader gives up on the depth, yet must still consume every
        // closing line, as the After check shows.
        for (int i = 0; i < 3000; i++)
            w.StartStructure("UsedPixelMask", "PixelBuffer");
        for (int i = 0; i < 3000; i++)
            w.FinishStructure();
        w.AddValue("After", 1);
    });
    QString next;
    back = ReadFirst(document, &next);
    // The outer structure has no size or entry of its own, so the buffer is invalid.
    EXPECT_FALSE(back->IsValid());
    EXPECT_EQ(next, QString("After"));

    // A used-pixel mask with its flag layer comes back; a mask below that
    // layer is never written by the program and is not read, so a chain of
    // masks cannot multiply what a small document allocates.
    document = Compose("chain.tessel", [&](TesselFileWriter& w) {
        w.StartStructure("MainImage", "PixelBuffer");
        w.AddValue("Width", 4);
        w.AddValue("Height", 3);
        w.AddValue("Depth", 32);
        w.AddValue("Filename", Entry(w, image.get()));
        Image flags(new PixelBuffer(4, 3, 1, false, false, false));
        // The 4x3 picture serves the 32-bit mask, and the 1-bit flags serve both depth-1 levels;
        // entries[depth == 1] picks between them.
        QString entries[] = {Entry(w, image.get()), Entry(w, flags.get())};
        for (int depth : {32, 1, 1}) {
            w.StartStructure("UsedPixelMask", "PixelBuffer");
            w.AddValue("Width", 4);
            w.AddValue("Height", 3);
            w.AddValue("Depth", depth);
            w.AddValue("Filename", entries[depth == 1]);
        }
        // Four closings: the three nested masks and MainImage.
        for (int i = 0; i < 4; i++)
            w.FinishStructure();
        w.AddValue("After", 1);
    });
    back = ReadFirst(document, &next);
    ASSERT_TRUE(back->IsValid());
    ASSERT_NE(back->GetUsedPixelMask(), nullptr);
    EXPECT_EQ(back->GetUsedPixelMask()->GetDepth(), 32);
    ASSERT_NE(back->GetUsedPixelMask()->GetUsedPixelMask(), nullptr);
    // The used mask's flag layer is read; a third level below it is dropped.
    EXPECT_EQ(back->GetUsedPixelMask()->GetUsedPixelMask()->GetUsedPixelMask(), nullptr);
    EXPECT_EQ(next, QString("After"));
}

// An entry whose picture is not of the size and depth its structure
// declares gives no pixels, and the declared size is never allocated: a
// one-pixel entry cannot stand for a gigabyte.
TEST_F(PixelBufferDocumentTest, AnEntryOfAnotherSizeOrDepthGivesNoPixels)
{
    Image picture = Photo(20, 20, 32);
    Image pixel = Photo(1, 1, 32);
    Image mask(new PixelBuffer(20, 20, 1, false, false, false));
    // Each case pairs an entry picture with the size and depth its structure declares, and says
    // whether the buffer should read it; only the two exact matches read.
    const struct
    {
        PixelBuffer* entry;
        int width, height, depth;
        bool read;
    } cases[] = {
        {picture.get(), 20, 20, 32, true},    {mask.get(), 20, 20, 1, true},      {picture.get(), 4000, 4000, 32, false},
        {picture.get(), 21, 20, 32, false},   {picture.get(), 20, 19, 32, false}, {picture.get(), 20, 20, 1, false},
        {picture.get(), 20, 20, 8, false},    {mask.get(), 20, 20, 32, false},    {mask.get(), 40, 40, 1, false},
        {pixel.get(), 16384, 16384, 32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry->GetWidth() << "x" << c.entry->GetDepth() << " declared as "
                                        << c.width << "x" << c.height << "x" << c.depth);
        QString document = Compose("declared.tessel", [&](TesselFileWriter& w) {
            w.StartStructure("MainImage", "PixelBuffer");
            w.AddValue("Width", c.width);
            w.AddValue("Height", c.height);
            w.AddValue("Depth", c.depth);
            w.AddValue("Filename", Entry(w, c.entry));
            w.FinishStructure();
        });
        // ru_maxrss is the peak resident size, which the limit below counts in kilobytes. A
        // declared size allocated before the entry was checked would raise it: 4000 x 4000 at 4
        // bytes is 64,000,000 bytes, and 16384 x 16384 at 4 bytes is 1 GiB, both well over the 32
        // MiB allowed.
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        Image back = ReadFirst(document);
        getrusage(RUSAGE_SELF, &after);
        // IsValid matches the case's read flag, and a refused entry leaves width 0.
        EXPECT_EQ(back->IsValid(), c.read);
        if (c.read) {
            EXPECT_TRUE(back->CompareBuffer(c.entry, false));
        } else {
            EXPECT_EQ(back->GetWidth(), 0);
        }
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L * 1024) << "kilobytes";
        // Removed so the next case composes its document under the same name afresh.
        QFile::remove(document);
    }
}

} // namespace
