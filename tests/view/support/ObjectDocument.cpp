/*
 * Writes a temporary file through a TesselFileWriter, optionally wrapped in named structures, then
 * reopens it with a second TesselFileWriter used for reading. Write records how many wrappers it
 * opened. OpenAtFirstStructure reads that many starts plus one, so the reader lands inside the
 * first structure compose wrote. RemainingLines, Entries and NextKey all consume lines from that
 * one reader, so each call moves its position for the next. Before OpenAtFirstStructure, m_Reader
 * is null and they return an empty list or "<end>".
 */
#include "ObjectDocument.h"

ObjectDocument::ObjectDocument() : m_Path(m_Dir.path() + "/objects.tessel") {}

bool ObjectDocument::Write(const std::function<void(TesselFileWriter&)>& compose, const QStringList& within)
{
    TesselFileWriter writer;
    // A nonzero result is a failure; compose never runs and the wrappers are not counted.
    if (writer.OpenForWrite(m_Path) != 0)
        return false;
    m_i_Within = within.size();
    for (const QString& structure : within)
        writer.StartStructure(structure.section('=', 0, 0), structure.section('=', 1));
    compose(writer);
    // Closes exactly as many structures as were opened above, after compose has closed its own.
    for (qsizetype i = 0; i < within.size(); i++)
        writer.FinishStructure();
    return writer.Close() == 0;
}

TesselFileWriter* ObjectDocument::OpenAtFirstStructure(QString* type)
{
    m_Reader = std::make_unique<TesselFileWriter>();
    if (m_Reader->OpenForRead(m_Path) != 0)
        return nullptr;
    QString key, value;
    bool isStart = false, isEnd = false;
    // Runs m_i_Within + 1 times: with two wrappers it reads three starts, the last being compose's
    // first structure; a value line or a read error gives null.
    for (qsizetype i = 0; i <= m_i_Within; i++)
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
    // Reads until GetValue reports a nonzero result, taken as the end of the file.
    while (m_Reader && m_Reader->GetValue(key, value, isStart, isEnd) == 0) {
        if (isEnd)
            lines << "}";
        else if (isStart)
            lines << "{" + key + ":" + value;
        else
            lines << key + "=" + value;
    }
    // The ends of the structures around it are no part of it.
    for (qsizetype i = 0; i < m_i_Within && !lines.isEmpty() && lines.last() == "}"; i++)
        lines.removeLast();
    return lines;
}

QStringList ObjectDocument::Entries()
{
    QStringList entries;
    QString key, value;
    bool isStart = false, isEnd = false;
    // The end line that stops the loop is consumed; SkipStructure after a nested start keeps its
    // contents out of the list.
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
    // This drains the reader, so any later read finds nothing; a "}" gives an empty key, unlike
    // "<end>" for no line.
    const QStringList rest = RemainingLines();
    if (rest.isEmpty())
        return "<end>";
    const QString& line = rest.first();
    if (line == "}")
        return QString();
    // "{key:type" yields the text between '{' and the first ':', "key=value" the text before the
    // first '='.
    return line.startsWith('{') ? line.mid(1).section(':', 0, 0) : line.section('=', 0, 0);
}
