/*
 * Keeps the EXIF text gathered for one load or save as a list of lines, whose validity flag is set
 * by the first added line and cleared only together with the list.
 */
#include "FileLoaderOptions.h"

FileLoaderOptions::FileLoaderOptions()
    : m_i_SelectionFromFile(0), m_i_MainFrameValid(0), m_p_MainFrame(nullptr), m_i_ExifValid(0)
{
}

void FileLoaderOptions::AddExifLine(QString line)
{
    m_qsl_ExifLines.append(line);
    m_i_ExifValid = 1;
}

QString FileLoaderOptions::GetExifLine(unsigned int index) const
{
    if (index >= (unsigned int)m_qsl_ExifLines.count())
        return QString();
    return m_qsl_ExifLines.at(index);
}

void FileLoaderOptions::ClearExif()
{
    m_qsl_ExifLines.clear();
    m_i_ExifValid = 0;
}
