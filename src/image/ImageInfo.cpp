#include "ImageInfo.h"

#include "TesselFileWriter.h"

#include <unistd.h>

ImageInfo::ImageInfo()
{
    Clear();
}

ImageInfo::~ImageInfo() = default;

void ImageInfo::SetImageName(QString name)
{
    m_qs_ImageName = name;
}

void ImageInfo::SetExifInfo(QStringList* lines)
{
    m_qsl_ExifInfo = lines ? *lines : QStringList();
}

void ImageInfo::Clear()
{
    m_qs_ImageName.clear();
    m_qs_Author.clear();
    m_qs_Comment.clear();
    m_qsl_ExifInfo.clear();
    if (const char* login = getlogin())
        m_qs_Author = QString::fromLocal8Bit(login);
}

int ImageInfo::WriteFile(TesselFileWriter* writer, QString name)
{
    writer->StartStructure(name, QStringLiteral("ImageInfo"));
    writer->AddValue(QStringLiteral("ImageName"), m_qs_ImageName);
    writer->AddValue(QStringLiteral("Author"), m_qs_Author);
    writer->AddValue(QStringLiteral("Comment"), m_qs_Comment);
    int result = 0;
    if (!m_qsl_ExifInfo.isEmpty()) {
        const QString entry = writer->GetNextEntryName();
        writer->AddValue(QStringLiteral("ExifInfo"), entry);
        if (writer->PutEntry(entry, TesselFileWriter::StringListData(m_qsl_ExifInfo)) != 0)
            result = -1;
    }
    writer->FinishStructure();
    return result;
}

int ImageInfo::LoadFile(TesselFileWriter* writer)
{
    auto readText = [this](const QString& key, const QString& text) {
        if (key == QLatin1String("ImageName"))
            m_qs_ImageName = text;
        else if (key == QLatin1String("Author"))
            m_qs_Author = text;
        else if (key == QLatin1String("Comment"))
            m_qs_Comment = text;
        else
            return false;
        return true;
    };
    // The value names an entry of the document; anything else that could be
    // a path is ignored. A later entry replaces an earlier one, so only the
    // last is read.
    QString exifPath;
    writer->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (readText(key, value) || key != QLatin1String("ExifInfo"))
                return;
            QString path = writer->GetPathFilename(value);
            if (!path.isEmpty())
                exifPath = path;
        },
        // A name or comment that ends in "{" reads as a structure start, and
        // skipping it would swallow the rest of the record. The "{" taken as
        // the start mark belongs to the text.
        [&](const QString& key, const QString& type) { return readText(key, type + QLatin1Char('{')); });
    if (!exifPath.isEmpty())
        TesselFileWriter::ReadStringList(exifPath, &m_qsl_ExifInfo);
    return 0;
}
