// Documents through FileLoader (with a stand-in for the main window's own
// section), thumbnails of every format, and the EXIF lines of JPEG files.
#include "FileLoader.h"
#include "DocumentSection.h"
#include "FileLoaderOptions.h"
#include "ImageFileFixtures.h"
#include "PixelBuffer.h"
#include "ServicesTestSupport.h"
#include "TesselFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Image = std::unique_ptr<PixelBuffer>;

// Stands in for the main window: writes one value in its structure and
// records what it read back.
class SectionDouble : public DocumentSection
{
public:
    // Writes a one-value MainFrame structure under the given name and returns m_i_WriteResult, so
    // a test can make the section's part of a save fail.
    int WriteFile(TesselFileWriter* writer, QString name) override
    {
        writer->StartStructure(name, "MainFrame");
        writer->AddValue("Zoom", m_i_Value);
        writer->FinishStructure();
        return m_i_WriteResult;
    }
    // Counts each call, then reads entries until a read fails or the section's own end is met;
    // nested structures are skipped whole and a Zoom value is kept in m_i_Read.
    int LoadFile(TesselFileWriter* writer) override
    {
        m_i_Loads++;
        QString key, value;
        bool isStart = false, isEnd = false;
        while (writer->GetValue(key, value, isStart, isEnd) == 0 && !isEnd) {
            if (isStart)
                writer->SkipStructure();
            else if (key == "Zoom")
                m_i_Read = value.toInt();
        }
        return 0;
    }
    // Written as Zoom; m_i_Read stays -1 until LoadFile reads a Zoom, and m_i_Loads shows whether
    // the loader applied a section at all.
    int m_i_Value = 7;
    int m_i_WriteResult = 0;
    int m_i_Loads = 0;
    int m_i_Read = -1;
};

class FileLoaderDocumentTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    // A failure to compose is recorded as a test failure, but the path is returned either way so
    // the test can go on.
    QString Compose(const QString& name, const std::function<void(TesselFileWriter&)>& compose)
    {
        EXPECT_TRUE(Fixture::ComposeDocument(Path(name), compose));
        return Path(name);
    }
    // Top-level structure headers are the control file lines that open a structure without leading
    // space, such as "MainImage=PixelBuffer{".
    QStringList TopLevelStarts(const QString& document)
    {
        QStringList starts;
        for (const QString& line : QString::fromUtf8(Fixture::DocumentEntry(document, "ControlFile")).split('\n'))
            if (!line.startsWith(' ') && line.endsWith('{'))
                starts << line;
        return starts;
    }
    // Sets both the validity flag and the section pointer; the flag alone behaves differently, as
    // the second test shows.
    FileLoaderOptions WithSection()
    {
        FileLoaderOptions options;
        options.m_i_MainFrameValid = 1;
        options.m_p_MainFrame = &m_Section;
        return options;
    }

    QTemporaryDir m_Dir;
    // Made without a parent widget; each test gets a fresh loader, section and temporary
    // directory.
    FileLoader m_Loader{nullptr};
    SectionDouble m_Section;
};

TEST_F(FileLoaderDocumentTest, ADocumentKeepsImageSectionAndThumbnail)
{
    Image image(Fixture::PhotoImage(640, 480));
    // One selected pixel and an active mask make the document carry a selection mask as well.
    image->GetSelectionMask()->SetRaw(10, 20, 1);
    image->SetSelectionMaskActive(true);
    FileLoaderOptions options = WithSection();
    ASSERT_EQ(m_Loader.SaveFile(Path("doc.tessel"), image.get(), &options), 0);

    // The image comes first and the section after it, both at the top level.
    EXPECT_EQ(TopLevelStarts(Path("doc.tessel")), QStringList({"MainImage=PixelBuffer{", "MainFrame=MainFrame{"}));
    QStringList members = Fixture::DocumentMembers(Path("doc.tessel"));
    EXPECT_EQ(members.last(), QString("Icon.tif"));
    Fixture::WriteBytes(Path("icon.tif"), Fixture::DocumentEntry(Path("doc.tessel"), "Icon.tif"));
    Fixture::TiffTags tags;
    ASSERT_TRUE(Fixture::ReadTiffTags(Path("icon.tif"), tags));
    // The 640 x 480 picture fits the 128 box at one fifth, giving 128 x 96 with three samples a
    // pixel.
    EXPECT_EQ(tags.width, 128);
    EXPECT_EQ(tags.height, 96);
    EXPECT_EQ(tags.samples, 3);

    m_Section.m_i_Value = 0;
    FileLoaderOptions loadOptions = WithSection();
    Image back(m_Loader.LoadFile(Path("doc.tessel"), &loadOptions));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->CompareBuffer(image.get(), true));
    EXPECT_TRUE(back->GetSelectionMaskActive());
    EXPECT_EQ(m_Section.m_i_Loads, 1);
    // 7 is the value the section wrote, read back through exactly one LoadFile call.
    EXPECT_EQ(m_Section.m_i_Read, 7);
    // When a section is applied, the loader does not flag the selection as coming from the file.
    EXPECT_EQ(loadOptions.m_i_SelectionFromFile, 0);

    // Its thumbnail is the stored one.
    Image icon(m_Loader.GetIconforFile(Path("doc.tessel")));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), 128);
    EXPECT_EQ(icon->GetHeight(), 96);
    // At one fifth, icon pixel (1, 1) is image pixel (5, 5).
    EXPECT_EQ(icon->Get(1, 1), image->Get(5, 5));
}

TEST_F(FileLoaderDocumentTest, TheSectionTravelsOnlyWithAMainWindow)
{
    Image image(Fixture::PhotoImage(20, 10));
    FileLoaderOptions none;
    // Without a section in the options, only the image is written.
    ASSERT_EQ(m_Loader.SaveFile(Path("plain.tessel"), image.get(), &none), 0);
    EXPECT_EQ(TopLevelStarts(Path("plain.tessel")), QStringList({"MainImage=PixelBuffer{"}));

    FileLoaderOptions options = WithSection();
    Image back(m_Loader.LoadFile(Path("plain.tessel"), &options));
    ASSERT_NE(back, nullptr);
    // A document with no MainFrame never reaches the section, though the options carry one.
    EXPECT_EQ(m_Section.m_i_Loads, 0);

    // A document read without a window is taken to bring its own selection.
    ASSERT_EQ(m_Loader.SaveFile(Path("full.tessel"), image.get(), &options), 0);
    FileLoaderOptions flagged;
    // Only the flag is set, with no section pointer, so no section can be called.
    flagged.m_i_MainFrameValid = 1;
    back.reset(m_Loader.LoadFile(Path("full.tessel"), &flagged));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(flagged.m_i_SelectionFromFile, 1);
    EXPECT_EQ(m_Section.m_i_Loads, 0);
}

TEST_F(FileLoaderDocumentTest, TopLevelReadingSkipsTheUnknownAndStopsAtAnEnd)
{
    Image image(Fixture::PhotoImage(6, 4));
    // Returns a composer so the two documents differ only by one closing brace; endBefore is
    // captured by value because the outer call has returned by the time the composer runs.
    auto compose = [&](bool endBefore) {
        return [&, endBefore](TesselFileWriter& w) {
            image->WriteFile(&w, "MainImage");
            w.AddValue("Loose", 1);
            // An unknown structure with a MainFrame nested inside it; that inner one, with Zoom 3,
            // must be skipped together with its parent.
            w.StartStructure("Other", "Thing");
            w.StartStructure("MainFrame", "MainFrame");
            w.AddValue("Zoom", 3);
            w.FinishStructure();
            w.FinishStructure();
            if (endBefore)
                w.FinishStructure();  // a "}" at the top level
            w.StartStructure("MainFrame", "MainFrame");
            w.AddValue("Zoom", 5);
            w.FinishStructure();
        };
    };
    QString skipped = Compose("skip.tessel", compose(false));
    QString ended = Compose("end.tessel", compose(true));

    FileLoaderOptions options = WithSection();
    Image back(m_Loader.LoadFile(skipped, &options));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(m_Section.m_i_Loads, 1);
    // Only the later top-level MainFrame is applied, so 5 is read, not 3, and the loose value is
    // passed over.
    EXPECT_EQ(m_Section.m_i_Read, 5);

    back.reset(m_Loader.LoadFile(ended, &options));
    ASSERT_NE(back, nullptr);
    // The stray "}" ends reading before the second MainFrame: the image still loads, but the count
    // stays at one from the first load.
    EXPECT_EQ(m_Section.m_i_Loads, 1);
}

TEST_F(FileLoaderDocumentTest, WithoutAGoodMainImageNothingIsLoadedOrApplied)
{
    Image image(Fixture::PhotoImage(6, 4));
    SectionDouble writerSection;
    QString noImage = Compose("noimage.tessel", [&](TesselFileWriter& w) { writerSection.WriteFile(&w, "MainFrame"); });
    QString emptyImage = Compose("empty.tessel", [&](TesselFileWriter& w) {
        // Size and depth are declared, but no Filename names the pixel data.
        w.StartStructure("MainImage", "PixelBuffer");
        w.AddValue("Width", 6);
        w.AddValue("Height", 4);
        w.AddValue("Depth", 32);
        w.FinishStructure();
        writerSection.WriteFile(&w, "MainFrame");
    });
    // An 8-bit picture as the main image, which the loader refuses.
    std::unique_ptr<PixelBuffer> grey(new PixelBuffer(6, 4, 8, false, false, false));
    QString greyImage = Compose("grey.tessel", [&](TesselFileWriter& w) {
        grey->WriteFile(&w, "MainImage");
        writerSection.WriteFile(&w, "MainFrame");
    });
    QString sectionFirst = Compose("first.tessel", [&](TesselFileWriter& w) {
        writerSection.WriteFile(&w, "MainFrame");
        image->WriteFile(&w, "MainImage");
    });
    Fixture::WriteBytes(Path("text.tessel"), "not an archive");
    // Each of these gives no image and the section is never loaded, even where one is in the file.
    for (const QString& path : {noImage, emptyImage, greyImage, Path("text.tessel"), Path("missing.tessel")}) {
        FileLoaderOptions options = WithSection();
        EXPECT_EQ(m_Loader.LoadFile(path, &options), nullptr) << path.toStdString();
        EXPECT_EQ(m_Section.m_i_Loads, 0) << path.toStdString();
    }
    // A section met before any image is not applied either.
    FileLoaderOptions options = WithSection();
    Image back(m_Loader.LoadFile(sectionFirst, &options));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(m_Section.m_i_Loads, 0);
}

// An entry refused at unpacking (a link in its place), missing, not a
// picture or a picture of another size or depth gives no image rather than
// a black or padded one; a mask's entry so lost
// costs only that mask.
TEST_F(FileLoaderDocumentTest, ALostImageEntryIsAFailedLoad)
{
    // Filled one pixel at a time with the photo pixels and no selection, unlike masked, which gets
    // a selected pixel.
    Image plain(new PixelBuffer(6, 4, 32, false, false, false));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++)
            plain->Set(x, y, Fixture::PhotoPixel(x, y));
    Image masked(Fixture::PhotoImage(6, 4));
    masked->GetSelectionMask()->Set(1, 1, 1);
    SectionDouble writerSection;
    const QString plainDoc = Compose("plain.tessel", [&](TesselFileWriter& w) {
        plain->WriteFile(&w, "MainImage");
        writerSection.WriteFile(&w, "MainFrame");
    });
    const QString maskedDoc = Compose("masked.tessel", [&](TesselFileWriter& w) { masked->WriteFile(&w, "MainImage"); });
    // A picture outside the document that a link would lead to.
    const QString outside = Path("outside.tif");
    // The link's target has the declared size and depth, so the link is refused for being a link,
    // not for what it points to.
    ASSERT_EQ(m_Loader.SaveFileTiff(outside, masked.get()), 0);

    // This control file declares a 6 x 4, 32-bit image in entry FILE00000000.
    const QByteArray control = Fixture::DocumentEntry(plainDoc, "ControlFile");
    // Pictures of another size or depth than the control file declares.
    auto tiff = [&](int width, int height, int depth) {
        Image picture(new PixelBuffer(width, height, depth, false, false, false));
        const QString path = Path("other.tif");
        EXPECT_EQ(m_Loader.SaveFileTiff(path, picture.get()), 0);
        return Fixture::ReadBytes(path);
    };
    // 5 x 4 is narrower, 6 x 5 taller and depth 1 shallower than the declared 6 x 4 at depth 32.
    const QByteArray smaller = tiff(5, 4, 32), larger = tiff(6, 5, 32), bilevel = tiff(6, 4, 1);
    const struct {
        const char* what;
        std::function<void(TarBuilder&)> entry;
    } lost[] = {
        {"link", [&](TarBuilder& t) { t.AddSymlink("FILE00000000", outside.toStdString()); }},
        {"missing", [](TarBuilder&) {}},
        {"not a picture", [](TarBuilder& t) { t.AddFile("FILE00000000", "text"); }},
        {"narrower", [&](TarBuilder& t) { t.AddFile("FILE00000000", smaller); }},
        {"taller", [&](TarBuilder& t) { t.AddFile("FILE00000000", larger); }},
        {"one bit deep", [&](TarBuilder& t) { t.AddFile("FILE00000000", bilevel); }},
    };
    for (const auto& c : lost) {
        SCOPED_TRACE(c.what);
        // Each archive holds the good control file and only the altered image entry, with no mask
        // or icon.
        TarBuilder builder;
        builder.AddFile("ControlFile", control);
        c.entry(builder);
        ASSERT_TRUE(builder.WriteGzip(Path("lost.tessel")));
        FileLoaderOptions options = WithSection();
        EXPECT_EQ(m_Loader.LoadFile(Path("lost.tessel"), &options), nullptr);
        // The loader reports why the load failed, and each of these counts as a damaged document.
        EXPECT_EQ(m_Loader.GetLoadFailure(), FileLoader::LoadDocumentDamaged);
        EXPECT_EQ(m_Section.m_i_Loads, 0);
    }
    {
        // A large image's storage is mapped apart from the heap, and must be
        // given back the same way when its entry is no picture.
        TarBuilder builder;
        // A 1024 x 1024 image at depth 32 whose only entry is text.
        builder.AddFile("ControlFile", QByteArray("MainImage=PixelBuffer{\n Width=1024\n Height=1024\n Depth=32\n"
                                                  " Filename=FILE00000000\n }\n"));
        builder.AddFile("FILE00000000", "text");
        ASSERT_TRUE(builder.WriteGzip(Path("lostlarge.tessel")));
        EXPECT_EQ(m_Loader.LoadFile(Path("lostlarge.tessel")), nullptr);
        EXPECT_EQ(m_Loader.GetLoadFailure(), FileLoader::LoadDocumentDamaged);
    }

    // A good image and its section, then a second image whose entry is
    // lost: the document loads with the image the section went with.
    const QString twice = Compose("twice.tessel", [&](TesselFileWriter& w) {
        plain->WriteFile(&w, "MainImage");
        writerSection.WriteFile(&w, "MainFrame");
        w.StartStructure("MainImage", "PixelBuffer");
        w.AddValue("Width", 6);
        w.AddValue("Height", 4);
        w.AddValue("Depth", 32);
        // FILE00000009 is not among the archive's entries, so this image's entry is lost.
        w.AddValue("Filename", "FILE00000009");
        w.FinishStructure();
    });
    FileLoaderOptions options = WithSection();
    Image kept(m_Loader.LoadFile(twice, &options));
    ASSERT_NE(kept, nullptr);
    // The first image is kept together with the section that followed it, applied once.
    EXPECT_TRUE(kept->CompareBuffer(plain.get(), false));
    EXPECT_EQ(m_Section.m_i_Loads, 1);

    TarBuilder builder;
    builder.AddFile("ControlFile", Fixture::DocumentEntry(maskedDoc, "ControlFile"));
    // Every entry of the masked document is copied except FILE00000001, which becomes a link out
    // of the archive.
    for (const char* entry : {"FILE00000000", "FILE00000002", "FILE00000003"})
        builder.AddFile(entry, Fixture::DocumentEntry(maskedDoc, entry));
    builder.AddSymlink("FILE00000001", outside.toStdString());
    ASSERT_TRUE(builder.WriteGzip(Path("lostmask.tessel")));
    Image back(m_Loader.LoadFile(Path("lostmask.tessel")));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->CompareBuffer(masked.get(), false));
    // Losing that entry drops only the selection mask; the pixels and the safety mask still load.
    EXPECT_EQ(back->GetSelectionMask(), nullptr);
    EXPECT_NE(back->GetSafetyMask(), nullptr);
}

TEST_F(FileLoaderDocumentTest, AFailedDocumentSaveKeepsTheOldDocument)
{
    Image image(Fixture::PhotoImage(6, 4));
    FileLoaderOptions options = WithSection();
    ASSERT_EQ(m_Loader.SaveFile(Path("keep.tessel"), image.get(), &options), 0);
    QByteArray before = Fixture::ReadBytes(Path("keep.tessel"));

    Image other(Fixture::PhotoImage(9, 9));
    m_Section.m_i_WriteResult = -1;
    // The section reports failure, so the save returns -1 and the earlier document stays byte for
    // byte as it was.
    EXPECT_EQ(m_Loader.SaveFile(Path("keep.tessel"), other.get(), &options), -1);
    EXPECT_EQ(Fixture::ReadBytes(Path("keep.tessel")), before);
    // A plain file named "plain" sits where a directory would be needed, so the document cannot be
    // created under it.
    Fixture::WriteBytes(Path("plain"), "x");
    m_Section.m_i_WriteResult = 0;
    EXPECT_EQ(m_Loader.SaveFile(Path("plain/doc.tessel"), other.get(), &options), -1);
}

TEST_F(FileLoaderDocumentTest, ThumbnailsFitTheBox)
{
    // Writes a w x h RGB JPEG, named after its size, from the same pixels as PhotoImage.
    auto jpeg = [&](int w, int h) {
        QString path = Path(QString("t%1x%2.jpg").arg(w).arg(h));
        std::vector<unsigned char> rgb;
        for (Pixel p : Fixture::PhotoPixels(w, h))
            rgb.insert(rgb.end(), {(unsigned char)PixelRed(p), (unsigned char)PixelGreen(p), (unsigned char)PixelBlue(p)});
        Fixture::WriteJpeg(path, w, h, 3, rgb);
        return path;
    };
    Image small(Fixture::PhotoImage(100, 60));
    ASSERT_EQ(m_Loader.SaveFile(Path("small.png"), small.get()), 0);
    ASSERT_EQ(m_Loader.SaveFile(Path("small.tif"), small.get()), 0);
    Fixture::GifImage gif;
    gif.width = 300;
    gif.height = 30;
    gif.indices.assign(300 * 30, 1);
    // Every index is 1, so the whole GIF is the second palette colour.
    Fixture::WriteGif(Path("wide.gif"), 300, 30, {0, 0xFF0000}, gif);
    Fixture::WriteBytes(Path("small.bmp"), Fixture::BmpBytes(10, 6, 24, Fixture::PhotoPixels(10, 6)));
    // Written without a thumbnail, since the composer writes only the image.
    Compose("noicon.tessel", [&](TesselFileWriter& w) { small->WriteFile(&w, "MainImage"); });

    // JPEG thumbnails shrink by a whole step, the larger side over 128 rounded up, and are never
    // enlarged: 1000 x 300 takes step 8 to 125 x 37, 100 x 300 step 3 to 33 x 100. PNG, TIFF and
    // GIF scale to the box, enlarging too, with the short side rounded down: 100 x 60 to 128 x 76,
    // 300 x 30 to 128 x 12. BMP, a document without an icon and an unknown extension give none.
    const struct { QString path; int width; int height; } cases[] = {
        {jpeg(100, 60), 100, 60}, {jpeg(1000, 300), 125, 37}, {jpeg(100, 300), 33, 100}, {jpeg(128, 50), 128, 50},
        {Path("small.png"), 128, 76}, {Path("small.tif"), 128, 76}, {Path("wide.gif"), 128, 12},
        {Path("small.bmp"), 0, 0}, {Path("noicon.tessel"), 0, 0}, {Path("small.xyz"), 0, 0},
    };
    for (const auto& c : cases) {
        Image icon(m_Loader.GetIconforFile(c.path));
        SCOPED_TRACE(c.path.toStdString());
        if (c.width == 0) {
            EXPECT_EQ(icon, nullptr);
            continue;
        }
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetWidth(), c.width);
        EXPECT_EQ(icon->GetHeight(), c.height);
    }

    // The JPEG thumbnail samples every step-th pixel of every step-th row.
    Image full(m_Loader.LoadFile(jpeg(1000, 300)));
    Image icon(m_Loader.GetIconforFile(jpeg(1000, 300)));
    ASSERT_NE(full, nullptr);
    ASSERT_NE(icon, nullptr);
    for (int y = 0; y < 37; y++)
        for (int x = 0; x < 125; x++)
            ASSERT_EQ(icon->Get(x, y), full->Get(x * 8, y * 8)) << x << "," << y;
}

TEST_F(FileLoaderDocumentTest, JpegExifBecomesNameValueLines)
{
    std::vector<unsigned char> rgb(16 * 8 * 3, 0x80);
    // Writes Make and Model tags at quality 90, with a line break inside the Model.
    ASSERT_TRUE(Fixture::WriteJpeg(Path("exif.jpg"), 16, 8, 3, rgb, 90, "Tessel Maker", "Model\nTwo"));
    ASSERT_TRUE(Fixture::WriteJpeg(Path("plain.jpg"), 16, 8, 3, rgb));

    FileLoaderOptions options;
    Image image(m_Loader.LoadFile(Path("exif.jpg"), &options));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(options.IsExifInfoValid(), 1);
    // Exactly the tags of the file, none added; a line break inside a value
    // stays inside its line.
    EXPECT_EQ(*options.GetExifInfo(), (QStringList{"Make = Tessel Maker", "Model = Model Two"}))
        << options.GetExifInfo()->join("|").toStdString();

    FileLoaderOptions none;
    image.reset(m_Loader.LoadFile(Path("plain.jpg"), &none));
    ASSERT_NE(image, nullptr);
    // A JPEG without EXIF leaves the options with no lines and marked invalid.
    EXPECT_EQ(none.IsExifInfoValid(), 0);
    EXPECT_EQ(none.GetNumberOfExifLines(), 0);
    EXPECT_EQ(m_Loader.LoadExifData(Path("exif.jpg")), 0);  // the options of the last call
    FileLoader fresh(nullptr);
    // A loader that has loaded nothing yet has no options to fill and returns -1.
    EXPECT_EQ(fresh.LoadExifData(Path("exif.jpg")), -1);
}

TEST_F(FileLoaderDocumentTest, OptionsKeepTheirExifLines)
{
    FileLoaderOptions options;
    // Fresh options carry no section and no selection from the file.
    EXPECT_EQ(options.m_i_SelectionFromFile, 0);
    EXPECT_FALSE(options.CarriesMainFrame());
    options.AddExifLine("A = 1");
    options.AddExifLine("B = 2");
    EXPECT_EQ(options.IsExifInfoValid(), 1);
    // Lines are numbered from 0, and a number past the last gives an empty string.
    EXPECT_EQ(options.GetExifLine(1), QString("B = 2"));
    EXPECT_EQ(options.GetExifLine(2), QString());
    // Clearing removes the lines and marks the EXIF invalid again.
    options.ClearExif();
    EXPECT_EQ(options.IsExifInfoValid(), 0);
    EXPECT_EQ(options.GetNumberOfExifLines(), 0);
}

} // namespace

// A document's pictures are TIFFs in deflate-compressed strips, made in
// memory; read back they are the pictures written, at every depth and at
// widths around the byte and strip boundaries.
TEST_F(FileLoaderDocumentTest, EntriesAreCompressedTiffsThatReadBackExactly)
{
    // Noise is compressed as a photograph (runs only), flat areas as a
    // drawing (a search for repeats).
    const struct
    {
        int width, height, depth;
        bool flat;
    } cases[] = {{1, 1, 32, false},   {7, 3, 32, false},    {4001, 70, 32, false}, {301, 250, 32, true},
                 {9, 5, 8, false},    {300, 900, 8, false}, {300, 900, 8, true},   {1, 1, 1, false},
                 {9, 4, 1, false},    {64, 9, 1, false},    {1003, 300, 1, false}, {1003, 300, 1, true}};
    // Widths that are no multiple of eight, such as 9 and 1003, leave a 1-bit row ending inside a
    // byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth
                                        << (c.flat ? " flat" : " noise"));
        Image image(Fixture::PatternImage(c.width, c.height, c.depth, c.flat));
        QByteArray tiff;
        // EncodeTiff builds the TIFF in memory and returns 0 on success; the bytes go to a file
        // only so their tags and pixels can be read back.
        ASSERT_EQ(m_Loader.EncodeTiff(image.get(), tiff), 0);
        ASSERT_TRUE(Fixture::WriteBytes(Path("entry.tif"), tiff));
        Fixture::TiffTags tags;
        ASSERT_TRUE(Fixture::ReadTiffTags(Path("entry.tif"), tags));
        EXPECT_EQ(tags.compression, 8); // deflate
        // LoadFileTiff fills a buffer made beforehand with the picture's size and depth.
        Image back(new PixelBuffer(c.width, c.height, c.depth, false, false, false));
        ASSERT_EQ(m_Loader.LoadFileTiff(Path("entry.tif"), back.get()), 0);
        EXPECT_TRUE(back->CompareBuffer(image.get(), false));
    }
}

// Documents written before held uncompressed TIFFs of one row a strip,
// packed by the system tar: they open as they did, to the same pixels and
// masks as a document written now.
TEST_F(FileLoaderDocumentTest, DocumentsWrittenBeforeOpenTheSame)
{
    Image image(new PixelBuffer(333, 211, 32, true, false, false));
    for (int y = 0; y < 211; y++)
        for (int x = 0; x < 333; x++)
            image->SetRaw(x, y, ((unsigned)(x * 7919 + y * 104729) * 2654435761u) >> 8);
    for (int i = 0; i < 50; i++)
        image->GetSelectionMask()->SetRaw(i * 5, i * 3, 1);
    image->SetSelectionMaskActive(true);
    ASSERT_EQ(m_Loader.SaveFile(Path("new.tessel"), image.get()), 0);
    const QByteArray control = Fixture::DocumentEntry(Path("new.tessel"), "ControlFile");
    // Both the image and its selection mask are stored in entries named FILE0000000 followed by
    // one digit.
    ASSERT_EQ(control.count("Filename=FILE0000000"), 2) << control.constData();

    // The same document as the program used to write it.
    ASSERT_TRUE(QDir(m_Dir.path()).mkdir("old"));
    // The old layout: the same control file beside plain TIFF files named as its entries, and an
    // icon made for the 128 box.
    ASSERT_TRUE(Fixture::WriteBytes(Path("old/ControlFile"), control));
    ASSERT_EQ(m_Loader.SaveFileTiff(Path("old/FILE00000000"), image.get()), 0);
    ASSERT_EQ(m_Loader.SaveFileTiff(Path("old/FILE00000001"), image->GetSelectionMask()), 0);
    Image icon(image->CreateIconFromBuffer(128, 128));
    ASSERT_EQ(m_Loader.SaveFileTiff(Path("old/Icon.tif"), icon.get()), 0);
    Fixture::TiffTags tags;
    ASSERT_TRUE(Fixture::ReadTiffTags(Path("old/FILE00000000"), tags));
    // SaveFileTiff writes uncompressed strips of one row, unlike the deflate-compressed entries a
    // document gets now.
    EXPECT_EQ(tags.compression, 1);
    EXPECT_EQ(tags.rowsPerStrip, 1);
    // Packed by the system tar rather than by the loader; the test stops if RunProgram gives a
    // null result.
    ASSERT_FALSE(RunProgram("tar", {"-czf", Path("old.tessel"), "-C", Path("old"), "ControlFile", "FILE00000000",
                                    "FILE00000001", "Icon.tif"})
                     .isNull());

    Image fromNew(m_Loader.LoadFile(Path("new.tessel")));
    Image fromOld(m_Loader.LoadFile(Path("old.tessel")));
    ASSERT_NE(fromNew, nullptr);
    ASSERT_NE(fromOld, nullptr);
    EXPECT_TRUE(fromNew->CompareBuffer(image.get(), true));
    // Both documents give the original pixels and masks, and the old one keeps its mask active.
    EXPECT_TRUE(fromOld->CompareBuffer(image.get(), true));
    EXPECT_TRUE(fromOld->GetSelectionMaskActive());
    Image oldIcon(m_Loader.GetIconforFile(Path("old.tessel")));
    Image newIcon(m_Loader.GetIconforFile(Path("new.tessel")));
    ASSERT_NE(oldIcon, nullptr);
    ASSERT_NE(newIcon, nullptr);
    // The thumbnails stored in both documents hold the same pixels.
    EXPECT_TRUE(oldIcon->CompareBuffer(newIcon.get(), false));
}
