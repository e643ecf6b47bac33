#include "ObjectDocument.h"

ObjectDocument::ObjectDocument() : m_Path(m_Dir.path() + "/objects.tessel") {}

bool ObjectDocument::Write(const std::function<void(TesselFileWriter&)>& compose)
{
    TesselFileWriter writer;
    if (writer.OpenForWrite(m_Path) != 0)
        return false;
    compose(writer);
    return writer.Close() == 0;
}

TesselFileWriter* ObjectDocument::OpenAtFirstStructure(QString* type)
{
    m_Reader = std::make_unique<TesselFileWriter>();
    if (m_Reader->OpenForRead(m_Path) != 0)
        return nullptr;
    QString key, value;
    bool isStart = false, isEnd = false;
    if (m_Reader->GetValue(key, value, isStart, isEnd) != 0 || !isStart)
        return nullptr;
    if (type)
        *type = value;
    return m_Reader.get();
}

QStringList ObjectDocument::RemainingLines()
{
    QStringList lines;
    QString key, value;
    bool isStart = false, isEnd = false;
    while (m_Reader && m_Reader->GetValue(key, value, isStart, isEnd) == 0) {
        if (isEnd)
            lines << "}";
        else if (isStart)
            lines << "{" + key + ":" + value;
        else
            lines << key + "=" + value;
    }
    return lines;
}

QStringList ObjectDocument::Entries()
{
    QStringList entries;
    QString key, value;
    bool isStart = false, isEnd = false;
    while (m_Reader && m_Reader->GetValue(key, value, isStart, isEnd) == 0 && !isEnd) {
        if (isStart) {
            entries << key + "{" + value + "}";
            m_Reader->SkipStructure();
        } else {
            entries << key + "=" + value;
        }
    }
    return entries;
}

QString ObjectDocument::NextKey()
{
    QString key, value;
    bool isStart = false, isEnd = false;
    return m_Reader && m_Reader->GetValue(key, value, isStart, isEnd) == 0 ? key : QString("<end>");
}
