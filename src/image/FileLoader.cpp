#include "FileLoader.h"

#include "FileLoaderOptions.h"
#include "PixelBuffer.h"
#include "SafeFileSave.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileLoader::FileLoader(QWidget* parent)
    : m_p_Parent(parent), m_p_Options(nullptr), m_p_JpegFile(nullptr), m_p_Jpeg(nullptr),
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
    if (dot <= 0)
        return QString();
    return fileName.mid(dot + 1).toLower();
}

bool FileLoader::IsImageSizeAllowed(long long width, long long height)
{
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= (1LL << 28);
}

PixelBuffer* FileLoader::CreateImage(int width, int height)
{
    if (!IsImageSizeAllowed(width, height))
        return nullptr;
    PixelBuffer* image = new PixelBuffer(width, height, 32, true, true, true);
    if (!image->IsValid()) {
        delete image;
        return nullptr;
    }
    return image;
}

PixelBuffer* FileLoader::CreateImageForRows(int width, int height)
{
    if (!IsImageSizeAllowed(width, height))
        return nullptr;
    return PixelBuffer::CreateUncleared(width, height, 32, true, true, true);
}

int FileLoader::OpenImageFile(QString fileName)
{
    QByteArray path = QFile::encodeName(fileName);
    // Not blocking in open itself, which is where a FIFO without a writer
    // would wait.
    int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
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
    if (!file)
        close(fd);
    return file;
}

int FileLoader::SaveThroughStream(QString fileName, PixelBuffer* image, int (*write)(FILE*, PixelBuffer*, int),
                                  int option)
{
    SafeFileSave save(fileName);
    if (!save.Open())
        return -1;
    int fd = save.TakeDescriptor();
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return -1;
    }
    int result = write(file, image, option);
    if (fclose(file) != 0)
        result = -1;
    if (result == 0)
        result = save.Commit();
    return result;
}

PixelBuffer* FileLoader::LoadFile(QString fileName, FileLoaderOptions* options)
{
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
        if (options && image && image->IsSelectionMaskUsed())
            options->m_i_SelectionFromFile = 1;
        return image;
    }
    if (extension == "bmp")
        return LoadFileBmp(fileName);
    if (extension == "tessel") {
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
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return -1;

    QString extension = GetExtension(fileName);
    if (extension == "jpg")
        return SaveFileJpeg(fileName, image);
    if (extension == "tif")
        return SaveFileTiff(fileName, image);
    if (extension == "png")
        return SaveFilePng(fileName, image);
    if (extension == "tessel")
        return SaveFileTessel(fileName, image, options);
    return -1;
}

int GetInt(void* bytes)
{
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    unsigned int value = (unsigned int)b[0] | ((unsigned int)b[1] << 8) | ((unsigned int)b[2] << 16)
                         | ((unsigned int)b[3] << 24);
    return (int)value;
}
