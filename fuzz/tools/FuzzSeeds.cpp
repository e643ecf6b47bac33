// Writes the seed corpus of every fuzz target with the program's own writers:
//   FuzzSeeds <fuzz/corpus directory> [windows]
// Inputs stay small (a few kilobytes), so that the fuzzer mutates structure,
// not pixels.
#include "ApplicationFrame.h"
#include "DragAndDrop.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "FuzzSupport.h"
#include "GraphicObjectEllipse.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectRectangle.h"
#include "ImageInfo.h"
#include "MainFrame.h"
#include "PixelBuffer.h"
#include "QuilHandler.h"
#include "TesselControlFile.h"
#include "TesselFileWriter.h"
#include "ToolPanelFactory.h"
#include "WindowWithState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>
#include <gif_lib.h>
#include <libexif/exif-data.h>

namespace {

// The corpus root, set once from the first argument before any seed is written; each target gets
// its own directory below it.
QString s_Root;

// mkpath also makes missing parents and succeeds when the directory already exists, so a target
// can be named here for the first time.
QString Target(const char* target)
{
    QString dir = s_Root + "/" + target;
    QDir().mkpath(dir);
    return dir;
}

// A seed is written whole or the run stops. The file is truncated first, so a rerun replaces an
// older seed of the same name, and a short write counts as a failure.
void Put(const char* target, const char* name, const QByteArray& data)
{
    QFile file(Target(target) + "/" + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        FuzzSupport::Fail("cannot write a seed");
}

// An unreadable file gives an empty array instead of a failure, so a seed that a writer did not
// produce comes out empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small picture with some structure, and a selection in part of it.
PixelBuffer* Picture(int width, int height, bool selection)
{
    PixelBuffer* image = FileLoader::CreateImage(width, height);
    // Each channel is a gradient or an XOR pattern. At x=3, y=5 of an 8x8 picture, red is
    // 3*255/8=95, green is 5*255/8=159 and blue is (3^5)*16&255=96.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image->Set(x, y, MakePixel(x * 255 / width, y * 255 / height, (x ^ y) * 16 & 255));
    // The selection is the top-left quarter, rounded down: for 19x7 it covers x 0..8 and y 0..2.
    // The mask is marked active only after it is filled.
    if (selection) {
        for (int y = 0; y < height / 2; y++)
            for (int x = 0; x < width / 2; x++)
                image->GetSelectionMask()->Set(x, y, 1);
        image->SetSelectionMaskActive(true);
    }
    // The caller owns the returned picture and must delete it.
    return image;
}

QByteArray Saved(PixelBuffer* image, const char* extension)
{
    // Every seed with the same extension goes through this one scratch file, so it is read back
    // here before the next save replaces it.
    QString path = FuzzSupport::ScratchDirectory() + "/seed" + extension;
    FileLoader loader(nullptr);
    // SaveFile returns 0 on success; any other value stops the run.
    if (loader.SaveFile(path, image) != 0)
        FuzzSupport::Fail("cannot save a seed picture");
    return ReadAll(path);
}

QByteArray QtSaved(const QImage& image, const char* format)
{
    // The scratch file has no extension, so only the format argument chooses the encoder.
    // QImage::save returns false when Qt has no writer for that format.
    QString path = FuzzSupport::ScratchDirectory() + "/seed";
    if (!image.save(path, format))
        FuzzSupport::Fail("cannot save a seed picture with Qt");
    return ReadAll(path);
}

QImage QtPicture(int width, int height, QImage::Format format)
{
    // Drawn in 32-bit RGB with the same pattern as Picture and then converted, so the saved file
    // carries the requested format's layout: a colour table, one grey channel or an alpha channel.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) * 16 & 255));
    return image.convertToFormat(format);
}

// A GIF of a few colours, optionally a smaller interlaced first image on a
// larger screen.
QByteArray Gif(int width, int height, bool interlaced, int left, int top)
{
    QString path = FuzzSupport::ScratchDirectory() + "/seed.gif";
    int error = 0;
    // giflib reports failure as a null handle plus an error code; a null handle stops the run.
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        FuzzSupport::Fail("cannot write a GIF seed");
    // With four entries, every pixel value fits the two bits of colour resolution given to the
    // screen below.
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    // The screen is the image's size plus its offset, so the image lies wholly on it: 9x11 at 2,3
    // gives an 11x14 screen, with background index 0.
    EGifPutScreenDesc(gif, width + left, height + top, 2, 0, map);
    EGifPutImageDesc(gif, left, top, width, height, interlaced, nullptr);
    std::vector<GifPixelType> row(width);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            row[x] = (GifPixelType)((x + y) & 3);
        EGifPutLine(gif, row.data(), width);
    }
    // Closing the file also frees the handle; the map given to the screen description is freed
    // separately afterwards.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ReadAll(path);
}

// A JPEG with an EXIF block of a few entries, put right after its start marker.
QByteArray JpegWithExif(const QByteArray& jpeg)
{
    ExifData* exif = exif_data_new();
    // Intel byte order plus exif_data_fix produce a block that already holds the mandatory entries
    // before the two text tags are added.
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    exif_data_fix(exif);
    const char* texts[][2] = {{"Make", "Tessel"}, {"Model", "Seed\nCamera"}};
    ExifTag tags[] = {EXIF_TAG_MAKE, EXIF_TAG_MODEL};
    for (int i = 0; i < 2; i++) {
        // Each entry joins IFD 0 before it is initialized, and then its data is replaced by the
        // text with its terminating zero. "Tessel" gives 7 bytes, so components and size are both
        // 7.
        ExifEntry* entry = exif_entry_new();
        exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
        exif_entry_initialize(entry, tags[i]);
        size_t length = strlen(texts[i][1]) + 1;
        entry->format = EXIF_FORMAT_ASCII;
        entry->components = length;
        entry->size = length;
        entry->data = static_cast<unsigned char*>(realloc(entry->data, length));
        memcpy(entry->data, texts[i][1], length);
        // The content keeps its own reference, so dropping the one from exif_entry_new leaves the
        // entry alive until exif_data_unref.
        exif_entry_unref(entry);
    }
    unsigned char* block = nullptr;
    unsigned int size = 0;
    // libexif allocates the saved block and hands it to the caller, which is why it is freed
    // below.
    exif_data_save_data(exif, &block, &size);
    exif_data_unref(exif);
    QByteArray segment("\xFF\xE1", 2);
    // The APP1 length is big-endian and counts its own two bytes but not the marker: a 200-byte
    // block gives 0x00 0xCA.
    segment += char((size + 2) >> 8);
    segment += char((size + 2) & 0xFF);
    segment += QByteArray(reinterpret_cast<const char*>(block), (qsizetype)size);
    free(block);
    // The first two bytes of a JPEG are its start marker, so the segment goes directly after them,
    // ahead of everything the saver wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The control file of a document written by the program.
QByteArray ControlText(const QString& document)
{
    QProcess tar;
    // The document is read as a gzip-compressed tar archive; -O writes the member named
    // ControlFile to standard output instead of to disk.
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzOf"), document, QStringLiteral("ControlFile")});
    // This waits with no time limit. If tar fails or the member is missing, the output is empty,
    // and so is the seed.
    tar.waitForFinished(-1);
    return tar.readAllStandardOutput();
}

QByteArray Document(const std::function<void(TesselFileWriter&)>& compose, QByteArray* control = nullptr)
{
    // This is the same scratch path Documents saves to, so each document written here replaces the
    // previous one.
    QString path = FuzzSupport::ScratchDirectory() + "/seed.tessel";
    {
        // The writer lives only inside this block, so it is destroyed before the file is read
        // back. A nonzero result from Close stops the run.
        TesselFileWriter writer;
        if (writer.OpenForWrite(path) != 0)
            FuzzSupport::Fail("cannot open a seed document");
        compose(writer);
        if (writer.Close() != 0)
            FuzzSupport::Fail("cannot write a seed document");
    }
    // The control text is extracted only when a caller asks for it; otherwise only the archive is
    // returned.
    if (control)
        *control = ControlText(path);
    return ReadAll(path);
}

void Images()
{
    // The 19x7 picture carries a selection and the 8x8 one does not; several targets reuse both.
    PixelBuffer* small = Picture(8, 8, false);
    PixelBuffer* odd = Picture(19, 7, true);
    Put("JpegFuzz", "ours-8x8.jpg", Saved(small, ".jpg"));
    Put("JpegFuzz", "ours-19x7.jpg", Saved(odd, ".jpg"));
    Put("JpegFuzz", "grey-13x5.jpg", QtSaved(QtPicture(13, 5, QImage::Format_Grayscale8), "JPEG"));
    // The thumbnail target gets the odd-sized picture and a 300x2 strip, whose width is far
    // greater than its height.
    Put("JpegThumbnailFuzz", "ours-19x7.jpg", Saved(odd, ".jpg"));
    PixelBuffer* wide = Picture(300, 2, false);
    Put("JpegThumbnailFuzz", "ours-300x2.jpg", Saved(wide, ".jpg"));
    // The EXIF seed is the 8x8 JPEG with an APP1 segment spliced in by JpegWithExif above.
    Put("ExifFuzz", "make-model.jpg", JpegWithExif(Saved(small, ".jpg")));

    Put("PngFuzz", "ours-rgb.png", Saved(small, ".png"));
    Put("PngFuzz", "ours-selection.png", Saved(odd, ".png"));
    // The palette and RGBA PNGs come from Qt's writer, not the program's.
    Put("PngFuzz", "palette.png", QtSaved(QtPicture(9, 9, QImage::Format_Indexed8), "PNG"));
    Put("PngFuzz", "rgba.png", QtSaved(QtPicture(6, 5, QImage::Format_ARGB32), "PNG"));

    Put("TiffFuzz", "ours-rgb.tif", Saved(small, ".tif"));
    // A single-channel 8-bit picture and a 1-bit one, both saved directly through SaveFileTiff.
    PixelBuffer grey(5, 4, 8, false, false, false), bits(11, 3, 1, false, false, false);
    // The grey values stay below 256: at x=4, y=3 the value is 4*50+3=203.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            grey.Set(x, y, (unsigned int)(x * 50 + y));
    // In row 1 of the 1-bit picture every other pixel is set, x = 0, 2, ..., 10: six pixels in
    // all.
    for (int x = 0; x < 11; x += 2)
        bits.Set(x, 1, 1);
    FileLoader loader(nullptr);
    QString tif = FuzzSupport::ScratchDirectory() + "/seed.tif";
    // Both TIFFs share one scratch path, so each is read back before the next save overwrites it.
    loader.SaveFileTiff(tif, &grey);
    Put("TiffFuzz", "ours-grey.tif", ReadAll(tif));
    loader.SaveFileTiff(tif, &bits);
    Put("TiffFuzz", "ours-bilevel.tif", ReadAll(tif));

    // The first GIF fills its screen; the second is interlaced and sits at offset 2,3 on a larger
    // screen.
    Put("GifFuzz", "plain.gif", Gif(7, 5, false, 0, 0));
    Put("GifFuzz", "interlaced-offset.gif", Gif(9, 11, true, 2, 3));

    Put("BmpFuzz", "rgb24.bmp", QtSaved(QtPicture(5, 3, QImage::Format_RGB888), "BMP"));
    Put("BmpFuzz", "rgb24-4x2.bmp", QtSaved(QtPicture(4, 2, QImage::Format_RGB888), "BMP"));
    // The pictures from Picture are owned here and deleted; grey and bits live on the stack.
    delete small;
    delete odd;
    delete wide;
}

void Documents()
{
    // One saved document serves two targets: DocumentFuzz gets the whole archive, and
    // ControlFileFuzz gets only the control text extracted from it.
    PixelBuffer* image = Picture(12, 9, true);
    FileLoader loader(nullptr);
    QString path = FuzzSupport::ScratchDirectory() + "/seed.tessel";
    loader.SaveFile(path, image);
    QByteArray plain = ReadAll(path);
    Put("DocumentFuzz", "image-with-selection.tessel", plain);
    Put("ControlFileFuzz", "image-with-selection", ControlText(path));

    // An image with every mask, and the image information of a window.
    QByteArray control;
    Put("DocumentFuzz", "masks-and-info.tessel", Document([&](TesselFileWriter& writer) {
            // A 32-bit picture with all three flags set; the safety mask is then switched on
            // explicitly.
            PixelBuffer masked(4, 3, 32, true, true, true);
            masked.SetSafetyMaskActive(true);
            masked.WriteFile(&writer, "MainImage");
            ImageInfo info;
            info.m_qs_ImageName = "Seed";
            info.m_qs_Comment = "ends in {";
            QStringList exif{"Make = Tessel", "Model = Seed"};
            info.SetExifInfo(&exif);
            // ImageInfo is written inside a MainFrame structure; each StartStructure here is
            // matched by a FinishStructure before Close.
            writer.StartStructure("MainFrame", "MainFrame");
            info.WriteFile(&writer, "ImageInfo");
            writer.FinishStructure();
        }, &control));
    Put("ControlFileFuzz", "masks-and-info", control);

    // A motive in the window's section: a picture its readers reach through
    // the panel, its layer, an image object and its attribute.
    Put("DocumentFuzz", "motive.tessel", Document([&](TesselFileWriter& writer) {
            PixelBuffer* main = Picture(5, 4, false);
            main->WriteFile(&writer, "MainImage");
            delete main;
            // Two structures are opened and closed innermost first, so the layer sits inside
            // MotiveBox inside MainFrame.
            writer.StartStructure("MainFrame", "MainFrame");
            writer.StartStructure("MotiveBox", "MotiveBox");
            GraphicObjectLayer layer("MotiveLayer");
            layer.AddObject(new GraphicObjectImage(1, 1, Picture(3, 2, false)));
            layer.WriteFile(&writer, "ObjectLayer");
            writer.FinishStructure();
            writer.FinishStructure();
        }));
    // The 12x9 picture was needed only for the first save.
    delete image;
}

void Objects()
{
    QByteArray control;
    // Only the control text is kept; the archive that Document returns is discarded.
    Document([](TesselFileWriter& writer) {
        GraphicObjectLayer layer("Objects");
        layer.AddObject(new GraphicObjectPoint(3, 4));
        layer.AddObject(new GraphicObjectLine(1, 2, 30, 20));
        layer.AddObject(new GraphicObjectRectangle(5, 5, 15, 9));
        layer.AddObject(new GraphicObjectEllipse(0, 0, 8, 6));
        // One object of each of the five kinds; the last holds a 3x2 picture built directly.
        layer.AddObject(new GraphicObjectImage(2, 2, new PixelBuffer(3, 2, 32, false, false, false)));
        layer.WriteFile(&writer, "Layer");
    }, &control);
    // The reader starts inside the layer structure.
    qsizetype first = control.indexOf('\n');
    // mid(first + 1) drops the first line, so "A\nB" gives "B". With no newline, indexOf returns
    // -1 and the whole text is kept.
    Put("ObjectsFuzz", "every-kind", control.mid(first + 1));
    // ControlFileFuzz gets the full control text, first line included.
    Put("ControlFileFuzz", "objects", control);
}

void Window()
{
    // The window is built the way WindowSectionFuzz builds its own, so the seed is exactly what a
    // freshly made window writes.
    QApplication* application = FuzzSupport::Application();
    ApplicationFrame* frame = new ApplicationFrame(application);
    static ToolPanelFactory panels;
    // The panel factory is set before the MainFrame is constructed.
    MainFrame::SetPanelFactory(&panels);
    MainFrame* window = new MainFrame(nullptr, application, frame);
    frame->AddMainFrame(window);
    QByteArray control;
    Document([&](TesselFileWriter& writer) { window->WriteFile(&writer, "MainFrame"); }, &control);
    qsizetype first = control.indexOf('\n');
    Put("WindowSectionFuzz", "window", control.mid(first + 1));
    Put("ControlFileFuzz", "window", control);
    // Teardown runs in reverse order: the window first, then the factory is cleared, and the frame
    // goes last, since its destructor resets the global application storage.
    delete window;
    MainFrame::SetPanelFactory(nullptr);
    delete frame;
}

// A window whose panels all hold state; the seed is what the window then
// writes.
void RichWindow()
{
    QApplication* application = FuzzSupport::Application();
    ApplicationFrame* frame = new ApplicationFrame(application);
    static ToolPanelFactory panels;
    MainFrame::SetPanelFactory(&panels);
    MainFrame* window = new MainFrame(nullptr, application, frame);
    frame->AddMainFrame(window);
    // An empty text means every panel took its state; any other text is the reason, and it stops
    // the run.
    const QString failure = GiveEveryPanelState(window);
    if (!failure.isEmpty())
        FuzzSupport::Fail(failure.toLocal8Bit().constData());

    QByteArray control;
    Document([&](TesselFileWriter& writer) { window->WriteFile(&writer, "MainFrame"); }, &control);
    // Only WindowSectionFuzz gets this seed, again without the first line of the control text.
    Put("WindowSectionFuzz", "panels-with-state", control.mid(control.indexOf('\n') + 1));
    delete window;
    MainFrame::SetPanelFactory(nullptr);
    delete frame;
}

void Settings()
{
    // One key per line, joined to its value by "=", with an empty line between them.
    Put("SettingsFuzz", "typical.rc", "JpegQuality=97\nLastDirectory=/home/u/pictures\nGridSpacing=10\n\nZoom=1.5\n");
    // Lines without "=", an empty key, a value that contains "=", a repeated key, a key outside
    // ASCII, and a CRLF ending.
    Put("SettingsFuzz", "odd-lines.rc", "no separator\n=empty key\nKey=a=b\nKey=twice\n\xc3\xa4=umlaut\r\n");
}

void Kernels()
{
    QString dir = FuzzSupport::ScratchDirectory();
    // The handler is given the scratch directory, and each library kernel's file is read back by
    // name from the .KERNELS folder there.
    QuilHandler handler(dir);
    const QStringList& names = *handler.GetKernalNames();
    // A spread of the built-in library: every 20th kernel.
    for (qsizetype i = 0; i < names.size(); i += 20) {
        QByteArray text = ReadAll(dir + "/.KERNELS/" + names[i]);
        QByteArray name = "library-" + QByteArray::number(i);
        Put("KernelFuzz", name.constData(), text);
    }
    // Kernels are separated by "|", as KernelFuzz splits them; here the second kernel names the
    // first.
    Put("KernelFuzz", "references", "N Mean\nV 0.5 0 0\nV 0.5 1 1\n|N Over\nK 1 Mean 0 0\nK 1 Mean 1 0\nM 0.5\n");
    Put("KernelFuzz", "rank", "N Wide\nV 1.0 -3 0 3 2\n|N Rank\nP 1.0 0 0\nP 1.0 Wide 1 1 0 0\nV 1 1 -1\nR 0.3\n");
    // Two kernels that name each other.
    Put("KernelFuzz", "cycle", "N A\nK 1 B 1 0\n|N B\nK 1 A 0 1\nV 1 0 0\n");
}

void Icons()
{
    // The table layout: count; per icon a 64-byte name and an offset; per
    // icon width, height and the pixels.
    auto word = [](QByteArray& out, unsigned int v) {
        // Little-endian 32-bit words: 2 is written as 02 00 00 00.
        for (int i = 0; i < 4; i++)
            out += char((v >> (8 * i)) & 0xFF);
    };
    QByteArray table;
    word(table, 2);
    // The first icon's data follows the count word and two 68-byte entries (a 64-byte name and a
    // 4-byte offset): 4 + 136 = 140.
    unsigned int offset = 4 + 2 * 68;
    const char* names[2] = {"Brush", "Pen"};
    int sizes[2][2] = {{3, 2}, {2, 4}};
    for (int i = 0; i < 2; i++) {
        QByteArray name(names[i]);
        // Names shorter than 64 bytes are padded with zeros to fill their field.
        name.resize(64, '\0');
        table += name;
        word(table, offset);
        // Each icon record is two words plus one word per pixel: the 3x2 icon takes 8 + 24 = 32
        // bytes, so the second icon starts at 172.
        offset += 8 + 4 * sizes[i][0] * sizes[i][1];
    }
    for (int i = 0; i < 2; i++) {
        word(table, sizes[i][0]);
        word(table, sizes[i][1]);
        // The first pixel of each icon takes a value of its own; the rest count up from one base.
        for (int p = 0; p < sizes[i][0] * sizes[i][1]; p++)
            word(table, p == 0 ? 0x010101 : 0x00FF8000 + p);
    }
    Put("IconTableFuzz", "two-icons", table);
}

void Payloads()
{
    // Each seed is one leading byte followed by a payload. Colour and image payloads come from the
    // program's drag code, and the file payload is a URI line ending in CRLF.
    Put("DragPayloadFuzz", "colour", "\x01" + DragAndDrop::MakeColorPayload(0x123456));
    Put("DragPayloadFuzz", "image", "\x01" + DragAndDrop::MakeImagePayload(0x2a));
    Put("DragPayloadFuzz", "file", QByteArray("\x06") + "file:/home/u/picture.png\r\n");
}

} // namespace

int main(int argc, char** argv)
{
    // "windows" writes only the window seeds: they must stay exactly what
    // the program writes, which a test checks.
    const bool windowsOnly = argc == 3 && strcmp(argv[2], "windows") == 0;
    // Exactly one argument writes every seed; any other argument list prints the usage and exits
    // with code 2.
    if (argc != 2 && !windowsOnly) {
        fprintf(stderr, "usage: FuzzSeeds <fuzz/corpus directory> [windows]\n");
        return 2;
    }
    // decodeName turns the argument's local 8-bit bytes into a QString path.
    s_Root = QFile::decodeName(argv[1]);
    // The application object is created before any seed writer runs.
    FuzzSupport::Application();
    if (windowsOnly) {
        // Window runs before RichWindow, and each builds and deletes its own frame.
        Window();
        RichWindow();
        return 0;
    }
    Images();
    Documents();
    Objects();
    Window();
    RichWindow();
    Settings();
    Kernels();
    Icons();
    Payloads();
    return 0;
}
