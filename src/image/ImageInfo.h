#ifndef TESSEL_IMAGEINFO_H
#define TESSEL_IMAGEINFO_H

#include <QString>
#include <QStringList>

class TesselFileWriter;

// The descriptive record of the image of one main window.
class ImageInfo
{
public:
    ImageInfo();
    ~ImageInfo();

    void SetImageName(QString name);
    void SetExifInfo(QStringList* lines);
    // Empties everything; the author becomes the login name when there is one.
    void Clear();

    int WriteFile(TesselFileWriter* writer, QString name);
    int LoadFile(TesselFileWriter* writer);

    QString m_qs_ImageName;
    QString m_qs_Author;
    QString m_qs_Comment;
    QStringList m_qsl_ExifInfo; // "tag = value" lines
};

#endif
