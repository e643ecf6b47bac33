/*
 * Loads and saves images by the file name's extension, handing each to a per-format reader or
 * writer, and turns a failed load or save into a reason the user can read. LoadFile reads this
 * thread's size-refusal count and the JPEG scan refusals before loading, so a null result can be
 * classed as too large, too many scans, missing, unreadable or damaged. SaveThroughStream writes
 * through a SafeFileSave and commits only when the codec and the stream's close both succeed. The
 * first save failure noted is the one reported.
 */
#include "FileLoader.h"

#include "FileLoaderOptions.h"
#include "JpegRules.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "SafeFileSave.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

namespace {

// Sizes refused by the readers, counted so that a load that came back empty
// can tell "too large" from "damaged": the readers are shared with the
// thumbnails and the document entries, and report only null.
thread_local unsigned int t_ui_SizeRefusals = 0;

} // namespace

// Starts with no options, no failure noted, no JPEG line reader open, and 128 by 128 thumbnails.
FileLoader::FileLoader(QWidget* parent)
    : m_p_Parent(parent), m_p_Options(nullptr), m_e_LoadFailure(LoadSucceeded), m_i_LoadErrno(0),
      m_p_JpegFile(nullptr), m_p_Jpeg(nullptr),
      m_p_JpegLine(nullptr), m_i_IconWidth(128), m_i_IconHeight(128)
{
}

FileLoader::~FileLoader()
{
    // A line reader left open by its caller still owns a file and the
    // library's memory.
    JpegClose();
}

QString FileLoader::GetExtension(QString fileName)
{
    int dot = fileName.lastIndexOf('.');
    // No dot, or only a leading one as in ".hidden", gives no extension; "photo.JPG" gives "jpg".
    if (dot <= 0)
        return QString();
    return fileName.mid(dot + 1).toLower();
}

bool FileLoader::IsImageSizeWithinLimits(long long width, long long height)
{
    // The product is taken in long long, so two sides near the int limit multiply without
    // overflowing.
    return width > 0 && height > 0 && width <= PixelBuffer::MaxSide && height <= PixelBuffer::MaxSide
           && width * height <= PixelBuffer::MaxPixels;
}

bool FileLoader::IsImageSizeAllowed(long long width, long long height)
{
    // A zero or negative size is not counted as a refusal, so a load failing on it is classed as
    // damaged rather than too large.
    if (width <= 0 || height <= 0)
        return false;
    if (IsImageSizeWithinLimits(width, height))
        return true;
    // The counter is thread_local, so loads on other threads cannot change what LoadFile compares.
    t_ui_SizeRefusals++;
    return false;
}

QString FileLoader::GetImageSizeLimitText()
{
    return QCoreApplication::translate("FileLoader", "Tessel takes images of at most %1 pixels a side and %2 pixels "
                                                     "in all (for example 16384 x 16384)")
        .arg(PixelBuffer::MaxSide)
        .arg(PixelBuffer::MaxPixels);
}

PixelBuffer* FileLoader::CreateImage(int width, int height)
{
    if (!IsImageSizeAllowed(width, height))
        return nullptr;
    auto image = std::make_unique<PixelBuffer>(width, height, 32, true, true, true);
    // A buffer that could not be set up counts as a size refusal too, which is why the too-large
    // text also names memory.
    if (!image->IsValid()) {
        t_ui_SizeRefusals++;
        return nullptr;
    }
    // The caller owns the returned image.
    return image.release();
}

PixelBuffer* FileLoader::CreateImageForRows(int width, int height)
{
    if (!IsImageSizeAllowed(width, height))
        return nullptr;
    // Only the size check here raises the refusal count; the rows are left unset for a reader that
    // writes every one.
    return PixelBuffer::CreateUncleared(width, height, 32, true, true, true);
}

Pixel* FileLoader::RowWords(PixelBuffer* image, int y)
{
    return static_cast<Pixel*>(static_cast<void*>(image->GetPixelAddress(0, y)));
}

void FileLoader::WillFill(PixelBuffer* image, int x, int y, long long count)
{
    // Example: width 100, depth 32, x 10, y 2, count 5 gives first 210 and the byte range 840 to
    // 860; the +7 rounds a partly covered byte up at depth 1.
    const long long first = (long long)y * image->GetWidth() + x, depth = image->GetDepth();
    PixelPlane::WillWrite(image->GetData(), (size_t)(first * depth / 8), (size_t)(((first + count) * depth + 7) / 8));
}

Pixel* FileLoader::RowToFill(PixelBuffer* image, int y)
{
    WillFill(image, 0, y, image->GetWidth());
    return RowWords(image, y);
}

int FileLoader::OpenImageFile(QString fileName)
{
    QByteArray path = QFile::encodeName(fileName);
    // Not blocking in open itself, which is where a FIFO without a writer
    // would wait.
    int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK keeps a FIFO without a writer from stalling the open.
    if (fd < 0)
        return -1;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    // Anything but a regular file is refused once open; blocking mode is then restored so later
    // reads wait for data.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

FILE* FileLoader::OpenImageStream(QString fileName)
{
    int fd = OpenImageFile(fileName);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "rb");
    // On failure the stream did not take the descriptor, so it is closed here; on success fclose
    // closes it.
    if (!file)
        close(fd);
    return file;
}

int FileLoader::SaveThroughStream(QString fileName, PixelBuffer* image, int (*write)(FILE*, PixelBuffer*, int),
                                  int option)
{
    SafeFileSave save(fileName);
    save.SetSyncWhenReplacing();
    if (!save.Open()) {
        NoteSaveFailure(save.GetErrorText());
        return -1;
    }
    // From here the descriptor belongs to this function: the stream takes it, or it is closed when
    // fdopen fails.
    int fd = save.TakeDescriptor();
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        NoteSaveFailure(errno);
        close(fd);
        return -1;
    }
    // The codecs report a failed write only as -1; errno still holds what
    // the system said, and stays 0 for a refusal of the codec itself.
    errno = 0;
    int result = write(file, image, option);
    // errno still 0 here means the codec itself refused, which gives the generic format text.
    if (result != 0)
        NoteSaveFailure(errno);
    errno = 0;
    // Buffered bytes reach the file only at fclose, so a failed close fails a save whose codec
    // succeeded.
    if (fclose(file) != 0) {
        NoteSaveFailure(errno);
        result = -1;
    }
    // Committed only after both writing and closing succeeded; otherwise the SafeFileSave is never
    // committed.
    if (result == 0)
        result = CommitSave(save);
    return result;
}

int FileLoader::CommitSave(SafeFileSave& save)
{
    if (save.Commit() == 0)
        return 0;
    NoteSaveFailure(save.GetErrorText());
    // Kept for the caller: whether the failed commit was replacing the file in place.
    m_b_SaveInPlace = save.IsInPlace();
    return -1;
}

void FileLoader::NoteSaveFailure(QString reason)
{
    // Only the first reason is kept, so a later generic one, such as SaveFile's closing
    // NoteSaveFailure(0), does not hide the cause.
    if (m_qs_SaveFailure.isEmpty())
        m_qs_SaveFailure = reason;
}

void FileLoader::NoteSaveFailure(int errorNumber)
{
    NoteSaveFailure(errorNumber ? QString::fromLocal8Bit(std::strerror(errorNumber))
                                : QCoreApplication::translate("FileLoader", "the image could not be written in this format"));
}

PixelBuffer* FileLoader::LoadFile(QString fileName, FileLoaderOptions* options)
{
    // A change in either counter after a null result means a reader refused the size or the JPEG
    // scans during this load.
    const unsigned int refusals = t_ui_SizeRefusals;
    const unsigned int scanRefusals = JpegRules::GetScanRefusals();
    m_e_LoadFailure = LoadSucceeded;
    m_i_LoadErrno = 0;
    PixelBuffer* image = LoadByExtension(fileName, options);
    if (!image)
        m_e_LoadFailure = FindLoadFailure(fileName, refusals != t_ui_SizeRefusals,
                                          scanRefusals != JpegRules::GetScanRefusals());
    return image;
}

FileLoader::LoadFailure FileLoader::FindLoadFailure(QString fileName, bool sizeRefused, bool scansRefused)
{
    QByteArray path = QFile::encodeName(fileName);
    struct stat st;
    // An empty name is taken as missing without calling stat; ENOENT and ENOTDIR mean missing, any
    // other errno unreadable, and the errno is kept for the text.
    if (fileName.isEmpty() || stat(path.constData(), &st) != 0) {
        m_i_LoadErrno = fileName.isEmpty() ? ENOENT : errno;
        return m_i_LoadErrno == ENOENT || m_i_LoadErrno == ENOTDIR ? LoadFileMissing : LoadFileUnreadable;
    }
    // Checked before access, so a directory or FIFO is named as such rather than as damaged.
    if (!S_ISREG(st.st_mode))
        return LoadNotAFile;
    if (access(path.constData(), R_OK) != 0) {
        m_i_LoadErrno = errno;
        return LoadFileUnreadable;
    }
    // The order sets the answer: missing or unreadable first, then an unknown kind, then size and
    // scan refusals, and damage only when nothing else explains the failure.
    const QString extension = GetExtension(fileName);
    if (extension != "jpg" && extension != "gif" && extension != "tif" && extension != "png" && extension != "bmp"
        && extension != "tessel")
        return LoadKindUnknown;
    if (sizeRefused)
        return LoadTooLarge;
    if (scansRefused)
        return LoadTooManyScans;
    return extension == "tessel" ? LoadDocumentDamaged : LoadDamaged;
}

QString FileLoader::GetLoadFailureText() const
{
    // The lambda keeps every text under the "FileLoader" translation context.
    auto tr = [](const char* text) { return QCoreApplication::translate("FileLoader", text); };
    switch (m_e_LoadFailure) {
    case LoadSucceeded:
        return QString();
    case LoadFileMissing:
        return tr("the file does not exist");
    case LoadFileUnreadable:
        return tr("the file cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(m_i_LoadErrno)));
    case LoadNotAFile:
        return tr("it is not a file");
    case LoadKindUnknown:
        return tr("Tessel does not read files of this kind; it reads .jpg, .png, .tif, .gif, .bmp and .tessel files");
    case LoadTooLarge:
        return tr("the image is too large, or there is not enough memory for it; ") + GetImageSizeLimitText();
    case LoadTooManyScans:
        return tr("it holds more JPEG scans than Tessel decodes for a picture of its size (each scan is a pass over "
                  "the whole picture, and real files need far fewer; at most %1 in any file)")
            .arg(JpegRules::ScanLimit);
    case LoadDocumentDamaged:
        return tr("the document is damaged, or its image is missing from it");
    case LoadDamaged:
        // LoadDamaged falls out of the switch to the closing return, as would any value the switch
        // does not name.
        break;
    }
    return tr("the file is damaged, or holds an image of a form Tessel does not read");
}

PixelBuffer* FileLoader::LoadByExtension(QString fileName, FileLoaderOptions* options)
{
    // The options are kept for the format readers; the selection flag is cleared first, so a
    // failed or other load reports no selection from the file.
    m_p_Options = options;
    if (options)
        options->m_i_SelectionFromFile = 0;

    QString extension = GetExtension(fileName);
    if (extension == "jpg")
        return LoadFileJpeg(fileName);
    if (extension == "gif")
        return LoadFileGif(fileName);
    if (extension == "tif")
        return LoadFileTif(fileName);
    if (extension == "png") {
        PixelBuffer* image = LoadFilePng(fileName);
        // For PNG the flag is set only when the loaded image uses its selection mask.
        if (options && image && image->IsSelectionMaskUsed())
            options->m_i_SelectionFromFile = 1;
        return image;
    }
    if (extension == "bmp")
        return LoadFileBmp(fileName);
    if (extension == "tessel") {
        // A document load receives the options only when they carry the main frame; without it the
        // flag is set to 1 whether or not the image loads.
        bool withFrame = options && options->CarriesMainFrame();
        PixelBuffer* image = LoadFileTessel(fileName, withFrame ? options : nullptr);
        if (options && !withFrame)
            options->m_i_SelectionFromFile = 1;
        return image;
    }
    return nullptr;
}

int FileLoader::SaveFile(QString fileName, PixelBuffer* image, FileLoaderOptions* options)
{
    m_p_Options = options;
    // Cleared for each save, so a reason or in-place flag from an earlier save never carries over.
    m_qs_SaveFailure.clear();
    m_b_SaveInPlace = false;
    // An empty or missing image fails before any file is touched.
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        NoteSaveFailure(QCoreApplication::translate("FileLoader", "there is no image to save"));
        return -1;
    }

    // Said before any format's writer starts, documents included: the name
    // leads through a link that is not followed, or the file there may not
    // be replaced.
    const QString refused = SafeFileSave::WhyNotReplaced(fileName);
    if (!refused.isEmpty()) {
        NoteSaveFailure(refused);
        return -1;
    }
    QString extension = GetExtension(fileName);
    int result = -1;
    if (extension == "jpg")
        result = SaveFileJpeg(fileName, image);
    else if (extension == "tif")
        result = SaveFileTiff(fileName, image);
    else if (extension == "png")
        result = SaveFilePng(fileName, image);
    else if (extension == "tessel")
        result = SaveFileTessel(fileName, image, options);
    else
        NoteSaveFailure(QCoreApplication::translate("FileLoader",
                                                    "Tessel writes only .jpg, .png, .tif and .tessel files"));
    // A writer that failed without noting a reason still leaves the generic one; if a reason was
    // noted, this changes nothing.
    if (result != 0)
        NoteSaveFailure(0);
    return result;
}

int GetInt(void* bytes)
{
    // Reads four bytes as a little-endian 32-bit value whatever the host's order: bytes 01 02 00
    // 00 give 513.
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    unsigned int value = (unsigned int)b[0] | ((unsigned int)b[1] << 8) | ((unsigned int)b[2] << 16)
                         | ((unsigned int)b[3] << 24);
    // A value with the top bit set comes back negative through the conversion to int.
    return (int)value;
}
