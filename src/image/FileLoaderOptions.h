#ifndef TESSEL_FILELOADEROPTIONS_H
#define TESSEL_FILELOADEROPTIONS_H

#include <QString>
#include <QStringList>

class DocumentSection;

// The in/out record of one FileLoader::LoadFile or SaveFile call.
class FileLoaderOptions
{
public:
    FileLoaderOptions();

    int IsExifInfoValid() const { return m_i_ExifValid; }
    QStringList* GetExifInfo() { return &m_qsl_ExifLines; }
    void AddExifLine(QString line);
    int GetNumberOfExifLines() const { return m_qsl_ExifLines.count(); }
    QString GetExifLine(unsigned int index) const;
    void ClearExif();

    // True when a document carries the main window's own section.
    bool CarriesMainFrame() const { return m_i_MainFrameValid != 0 && m_p_MainFrame != nullptr; }

    // 1 when the loaded image brought its own selection mask.
    int m_i_SelectionFromFile;
    // 1 when m_p_MainFrame is to be used.
    int m_i_MainFrameValid;
    // The main window whose section a document carries; not owned.
    DocumentSection* m_p_MainFrame;
    int m_i_ExifValid;
    QStringList m_qsl_ExifLines;
};

#endif
