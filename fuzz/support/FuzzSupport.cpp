#include "FuzzSupport.h"

#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "TwoFillRead.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

namespace {

QByteArray s_Root;

// Pictures read whole up to 16 megapixels; beyond, their first and last
// rows (see CheckReaderImage).
const long long WholeUpTo = 1LL << 24;

// Freed picture blocks are not kept for reuse as the program keeps them (up
// to a gigabyte): a run's resident limit then weighs each input alone, not
// the blocks earlier inputs left behind.
[[maybe_unused]] const bool s_NoKeptBlocks = [] {
    PixelPlane::SetKeptPixelLimit(0);
    return true;
}();

void RemoveRoot()
{
    if (!s_Root.isEmpty())
        QDir(QFile::decodeName(s_Root)).removeRecursively();
}

const QByteArray& Root()
{
    if (s_Root.isEmpty()) {
        QByteArray base = qgetenv("TMPDIR");
        if (base.isEmpty())
            base = "/tmp";
        QByteArray name = base + "/tessel-fuzz-XXXXXX";
        if (!mkdtemp(name.data()))
            FuzzSupport::Fail("cannot make a scratch directory");
        s_Root = name;
        mkdir((s_Root + "/home").constData(), 0700);
        std::atexit(RemoveRoot);
    }
    return s_Root;
}

// The replay of tools/dev fuzz that judges an input found beyond the run's
// limits weighs its memory and time against the picture it decodes.
void TellPictureOf(PixelBuffer* image)
{
    if (image)
        FuzzSupport::TellPicture(image->GetWidth(), image->GetHeight());
}

} // namespace

namespace FuzzSupport {

void TellPicture(int width, int height)
{
    static const bool tell = qEnvironmentVariableIsSet("TESSEL_FUZZ_TELL_PICTURE");
    if (tell)
        fprintf(stderr, "picture %d x %d\n", width, height);
}

QString WriteInput(const uint8_t* data, size_t size, const char* extension)
{
    QByteArray path = Root() + "/input" + extension;
    FILE* file = fopen(path.constData(), "wb");
    if (!file || (size && fwrite(data, 1, size, file) != size) || fclose(file) != 0)
        Fail("cannot write the input file");
    return QFile::decodeName(path);
}

QString ScratchDirectory()
{
    QString path = QFile::decodeName(Root() + "/scratch");
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QApplication* Application()
{
    static QApplication* application = nullptr;
    if (!application) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("HOME", Root() + "/home");
        static int argc = 1;
        static char name[] = "tessel-fuzz";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    return application;
}

void Fail(const char* what)
{
    fprintf(stderr, "fuzz property broken: %s\n", what);
    fflush(stderr);
    abort();
}

void ReadTwice(const std::function<PixelBuffer*()>& read)
{
    const std::string differences = TwoFillRead::Differences(read, nullptr, WholeUpTo);
    if (!differences.empty()) {
        fprintf(stderr, "%s\n", differences.c_str());
        Fail("bytes the file never gave reached a picture");
    }
}

int ReadImage(const uint8_t* data, size_t size, const char* extension, PixelBuffer* (FileLoader::*reader)(QString))
{
    QString path = WriteInput(data, size, extension);
    ReadTwice([&] {
        FileLoader loader(nullptr);
        PixelBuffer* image = (loader.*reader)(path);
        TellPictureOf(image);
        CheckReaderImage(image);
        return image;
    });
    return 0;
}

int ReadDocument(const QString& path)
{
    FileLoader loader(nullptr);
    ReadTwice([&] {
        FileLoaderOptions options;
        PixelBuffer* image = loader.LoadFile(path, &options);
        TellPictureOf(image);
        CheckReaderImage(image, false);
        return image;
    });
    ReadTwice([&] {
        PixelBuffer* icon = loader.GetIconforFile(path);
        CheckImageWithin(icon, loader.GetIconWidth(), loader.GetIconHeight());
        return icon;
    });
    return 0;
}

QByteArray Gzip(const uint8_t* data, size_t size)
{
    z_stream z{};
    // 16 above the window size: gzip framing.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail("cannot set up deflate");
    QByteArray out(qsizetype(deflateBound(&z, uLong(size))), '\0');
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        Fail("cannot compress the input");
    return out;
}

} // namespace FuzzSupport

namespace FuzzSupport {

void CheckReaderImage(PixelBuffer* image, bool allMasks)
{
    if (!image)
        return;
    if (!image->IsValid() || image->GetDepth() != 32
        || !FileLoader::IsImageSizeAllowed(image->GetWidth(), image->GetHeight()))
        Fail("a reader handed out an invalid or oversized image");
    PixelBuffer* masks[3] = {image->GetSelectionMask(), image->GetSafetyMask(), image->GetUsedPixelMask()};
    for (PixelBuffer* mask : masks)
        if (mask ? !mask->IsValid() || !image->HasEqualSize(mask) : allMasks)
            Fail("a reader handed out an image without fitting masks");
    // Read whole up to 16 megapixels; beyond, its first and last rows. A
    // GIF's screen around a small image opens black without costing memory,
    // and reading it would make the screen resident where the system backs
    // pages that are only read (as some sandboxes do, a huge page at a
    // time), which the run's limit is not about.
    const bool whole = (long long)image->GetWidth() * image->GetHeight() <= WholeUpTo;
    const int step = whole ? 1 : std::max(1, image->GetHeight() - 1);
    volatile unsigned int sum = 0;
    for (int y = 0; y < image->GetHeight(); y += step) {
        const Pixel* row = reinterpret_cast<const Pixel*>(image->GetPixelAddress(0, y));
        for (int x = 0; x < image->GetWidth(); x++)
            sum = sum + row[x];
    }
}

void CheckImageWithin(PixelBuffer* image, int width, int height)
{
    CheckReaderImage(image);
    if (image && (image->GetWidth() > width || image->GetHeight() > height))
        Fail("a thumbnail is larger than its box");
}

} // namespace FuzzSupport
