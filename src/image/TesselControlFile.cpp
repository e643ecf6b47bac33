/*
 * Holds a control file as text lines. AddValue appends lines indented one space per nesting level,
 * and GetValue hands them back one by one from a read position that LoadFile and LoadData reset to
 * the start. A line ending in "{" opens a structure and a lone "}" closes it, which lets
 * SkipStructure pass over a nested structure by counting depth.
 */
#include "TesselControlFile.h"

#include "TextLines.h"

#include <QFile>

#include <algorithm>

TesselControlFile::TesselControlFile() = default;

TesselControlFile::~TesselControlFile() = default;

int TesselControlFile::LoadFile(QString fileName)
{
    m_i_ReadPosition = 0;
    QByteArray data;
    if (TextLines::ReadRegularFile(fileName, MaxFileSize, data) != TextLines::ReadOk)
        return -1;
    return LoadData(data);
}

int TesselControlFile::LoadData(const QByteArray& data)
{
    m_i_ReadPosition = 0;
    if (data.size() > MaxFileSize)
        return -1;
    for (const QString& line : TextLines::Split(data)) {
        if (line.isEmpty())
            break; // an empty line ends the control file
        m_qsl_Lines.append(line);
    }
    return 0;
}

int TesselControlFile::SaveFile(QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray data = TextLines::Join(m_qsl_Lines);
    if (file.write(data) != data.size() || !file.flush())
        return -1;
    file.close();
    return file.error() == QFileDevice::NoError ? 0 : -1;
}

QString TesselControlFile::Indentation() const
{
    // Capped at 40 spaces, so deep nesting cannot lengthen every line without bound; GetValue
    // trims it off again.
    return QString(std::min(m_i_Level, 40), QLatin1Char(' '));
}

// Keys and values carry no escaping: a control character would cut the line
// on reading and lose the rest of the document, so it is written as a blank.
int TesselControlFile::AddValue(QString key, QString value)
{
    m_qsl_Lines.append(Indentation() + TextLines::Sanitize(key) + "=" + TextLines::Sanitize(value));
    return 0;
}

int TesselControlFile::AddValue(QString text)
{
    m_qsl_Lines.append(Indentation() + TextLines::Sanitize(text));
    return 0;
}

void TesselControlFile::LevelIncrement()
{
    m_i_Level++;
}

void TesselControlFile::LevelDecrement()
{
    // Clamped at zero, so an extra decrement never asks Indentation for a negative width.
    if (--m_i_Level < 0)
        m_i_Level = 0;
}

int TesselControlFile::GetValue(QString& key, QString& value, bool& isStart, bool& isEnd)
{
    if (m_i_ReadPosition >= m_qsl_Lines.size())
        return -1;
    QString line = m_qsl_Lines[m_i_ReadPosition++].trimmed();
    if (line == QLatin1String("}")) {
        key.clear();
        value.clear();
        isStart = false;
        isEnd = true;
        return 0;
    }
    qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line without "=" or starting with one, such as "=x", fails; the read position has already
    // moved past it.
    if (eq <= 0)
        return -1;
    key = line.left(eq);
    value = line.mid(eq + 1);
    isStart = false;
    isEnd = false;
    // For "Layer=Group{" the key is "Layer", the value "Group", and isStart is true.
    if (value.endsWith(QLatin1Char('{'))) {
        isStart = true;
        value.chop(1);
    }
    return 0;
}

void TesselControlFile::SkipStructure()
{
    // Called after a start line: each nested start adds one, and the "}" that takes depth below
    // zero ends the skipped structure.
    int depth = 0;
    QString key, value;
    bool isStart = false, isEnd = false;
    while (GetValue(key, value, isStart, isEnd) == 0) {
        if (isStart)
            depth++;
        else if (isEnd && --depth < 0)
            return;
    }
}
