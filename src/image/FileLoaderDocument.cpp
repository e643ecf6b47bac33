// Documents (".tessel"), thumbnails and the EXIF lines of JPEG files.
#include "FileLoader.h"

#include "DocumentSection.h"
#include "FileLoaderOptions.h"
#include "Pixel.h"
#include "PixelBuffer.h"
#include "TesselFileWriter.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

int FileLoader::SaveFileTessel(QString path, PixelBuffer* image, FileLoaderOptions* options)
{
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return -1;
    TesselFileWriter writer;
    errno = 0;
    if (writer.OpenForWrite(path) != 0) {
        NoteSaveFailure(QCoreApplication::translate("FileLoader", "no temporary directory could be made (%1)")
                            .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))));
        return -1;
    }
    int result = image->WriteFile(&writer, "MainImage");
    if (result == 0 && options && options->CarriesMainFrame())
        result = options->m_p_MainFrame->WriteFile(&writer, "MainFrame") == 0 ? 0 : -1;
    if (result == 0)
        result = SaveIconFile(&writer, image);
    if (result == 0)
        result = writer.Close() == 0 ? 0 : -1;
    // On failure the writer is not closed, so nothing is packed and the old
    // document stays as it was; its directory goes with it. A document
    // packed whole whose sync alone failed is in place all the same.
    if (result != 0 && !writer.GetFailure().isEmpty())
        NoteSaveFailure(writer.GetFailure());
    m_b_SaveInPlace = result != 0 && writer.IsInPlace();
    return result;
}

PixelBuffer* FileLoader::LoadFileTessel(QString path, FileLoaderOptions* options)
{
    TesselFileWriter writer;
    std::unique_ptr<PixelBuffer> image;
    // A hostile document can still ask for more memory than there is (a huge
    // image, masks, many objects): that is a failed load, not the end of the
    // program, and the writer's directory goes with the unwinding.
    try {
        if (writer.OpenForRead(path) != 0)
            return nullptr;
        ReadTesselDocument(writer, image, options);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "%s: not enough memory to load the document\n", QFile::encodeName(path).constData());
        image.reset();
    }
    writer.Close();
    return image.release();
}

void FileLoader::ReadTesselDocument(TesselFileWriter& writer, std::unique_ptr<PixelBuffer>& image,
                                    FileLoaderOptions* options)
{
    writer.ReadStructure(nullptr, [&](const QString& key, const QString& type) {
        if (key == "MainImage" && type == "PixelBuffer") {
            std::unique_ptr<PixelBuffer> next(new PixelBuffer(&writer));
            // A window shows only 32-bit images. One that cannot be read does
            // not replace a good one, which the window's section may already
            // have been applied for.
            if (next->IsValid() && next->GetDepth() == 32)
                image = std::move(next);
            return true;
        }
        // The window's section is applied only to go with an image that was
        // read, so a broken document leaves the window as it was.
        if (options && options->CarriesMainFrame() && key == "MainFrame" && type == "MainFrame" && image) {
            options->m_p_MainFrame->LoadFile(&writer);
            return true;
        }
        return false;
    });
}

int FileLoader::SaveIconFile(TesselFileWriter* writer, PixelBuffer* image)
{
    PixelBuffer* icon = image->CreateIconFromBuffer(m_i_IconWidth, m_i_IconHeight);
    if (!icon)
        return -1;
    QByteArray tiff;
    int result = EncodeTiff(icon, tiff) == 0 ? writer->PutEntry(QStringLiteral("Icon.tif"), tiff, true) : -1;
    delete icon;
    if (result != 0)
        writer->NoteFailure(GetSaveFailureText());
    return result;
}

// A thumbnail of a whole image, which is then released.
static PixelBuffer* IconOf(PixelBuffer* image, int width, int height)
{
    if (!image)
        return nullptr;
    PixelBuffer* icon = image->CreateIconFromBuffer(width, height);
    delete image;
    return icon;
}

PixelBuffer* FileLoader::GetIconforFile(QString path)
{
    QString extension = GetExtension(path);
    if (extension == "jpg")
        return GetIconforJpegFile(path);
    if (extension == "tif")
        return GetIconforTifFile(path);
    if (extension == "gif")
        return GetIconforGifFile(path);
    if (extension == "png")
        return GetIconforPngFile(path);
    if (extension == "tessel") {
        TesselFileWriter writer;
        PixelBuffer* image = nullptr;
        try {
            QString icon = writer.GetIconFileForFile(path);
            if (!icon.isEmpty())
                image = LoadFileTif(icon);
        } catch (const std::bad_alloc&) {
            image = nullptr;
        }
        writer.DeleteTempIconFile();
        // Our own thumbnails fit the box; one from elsewhere is fitted.
        if (image && (image->GetWidth() > m_i_IconWidth || image->GetHeight() > m_i_IconHeight))
            image = IconOf(image, m_i_IconWidth, m_i_IconHeight);
        return image;
    }
    return nullptr;
}

PixelBuffer* FileLoader::GetIconforTifFile(QString path)
{
    return IconOf(LoadFileTif(path), m_i_IconWidth, m_i_IconHeight);
}

PixelBuffer* FileLoader::GetIconforGifFile(QString path)
{
    return IconOf(LoadFileGif(path), m_i_IconWidth, m_i_IconHeight);
}

PixelBuffer* FileLoader::GetIconforPngFile(QString path)
{
    return IconOf(LoadFilePng(path), m_i_IconWidth, m_i_IconHeight);
}

// Decoded row by row and sampled, so that a large photograph is never held
// whole; the same damage as for opening it gives none.
PixelBuffer* FileLoader::GetIconforJpegFile(QString path)
{
    int width, height;
    if (JpegSetFilenameForLoad(path, width, height) != 0 || width <= 0 || height <= 0) {
        JpegClose();
        return nullptr;
    }
    int step = 1;
    if (width >= m_i_IconWidth || height >= m_i_IconHeight) {
        int stepX = (width + m_i_IconWidth - 1) / m_i_IconWidth;
        int stepY = (height + m_i_IconHeight - 1) / m_i_IconHeight;
        step = stepX > stepY ? stepX : stepY;
    }
    // A very long strip would sample to nothing; keep one pixel of it.
    int iconWidth = width / step > 0 ? width / step : 1;
    int iconHeight = height / step > 0 ? height / step : 1;
    std::unique_ptr<PixelBuffer> icon(CreateImage(iconWidth, iconHeight));
    if (!icon) {
        JpegClose();
        return nullptr;
    }
    // Every row is read, also below the last one sampled: a file that does
    // not open gives no thumbnail.
    for (int y = 0; y < height; y++) {
        unsigned char* line = JpegReadLine();
        if (!line) {
            JpegClose();
            return nullptr;
        }
        if (y % step == 0 && y / step < iconHeight) {
            Pixel* row = FileLoader::RowWords(icon.get(), y / step);
            JpegLineToPixels(line, row, iconWidth, step);
        }
    }
    JpegClose();
    return icon.release();
}

int FileLoader::LoadExifData(QString path)
{
    if (!m_p_Options)
        return -1;
    QByteArray name = QFile::encodeName(path);
    // libexif's one-call loader adds the tags it deems required when the file
    // lacks them; the user is shown only what the file holds.
    ExifLoader* loader = exif_loader_new();
    if (!loader)
        return -1;
    exif_loader_write_file(loader, name.constData());
    const unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_loader_get_buf(loader, &bytes, &size);
    ExifData* data = size > 0 ? exif_data_new() : nullptr;
    if (data) {
        exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
        exif_data_load_data(data, bytes, size);
    }
    exif_loader_unref(loader);
    if (!data)
        return -1;
    exif_data_foreach_content(data, ExifDataForeachContentFunction, this);
    exif_data_unref(data);
    return 0;
}

void FileLoader::ExifDataForeachContentFunction(_ExifContent* content, void* user)
{
    exif_content_foreach_entry(content, ExifContentForeachEntryFunction, user);
}

void FileLoader::ExifContentForeachEntryFunction(_ExifEntry* entry, void* user)
{
    char buffer[2000];
    const char* text = exif_entry_get_value(entry, buffer, sizeof(buffer));
    if (!text)
        return;
    const char* name = exif_tag_get_name_in_ifd(entry->tag, exif_entry_get_ifd(entry));
    if (!name)
        return;
    static_cast<FileLoader*>(user)->AddExifData(QString::fromUtf8(name), QString::fromUtf8(text));
}

void FileLoader::AddExifData(QString name, QString value)
{
    if (!m_p_Options)
        return;
    // The lines are stored one per line of a text entry: a line break inside
    // a value from the file must not make two lines of it.
    for (QChar& c : value)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    m_p_Options->AddExifLine(name + " = " + value);
}
