/*
 * Keeps one process-wide list of named trace modules, sorted by name, and writes a module's trace
 * to standard error only while its entry is switched on. A Tracer holds only its module name.
 * Every stream operator looks that name up in the registry under the lock, so a switch flipped by
 * index through SetActive applies to the next write. Building a Tracer registers its name once,
 * and later objects with the same name share that entry.
 */
#include "Tracer.h"

#include "NumberText.h"

#include <cstdio>

constinit TracerRegistry g_TraceBase;

TracerRegistry::~TracerRegistry()
{
    delete m_p_Entries;
    m_p_Entries = nullptr;
}

// Made here on first use rather than by a constructor, which keeps the registry
// constant-initialised; the caller must already hold Lock().
QList<TracerEntry>& TracerRegistry::Entries()
{
    if (!m_p_Entries)
        m_p_Entries = new QList<TracerEntry>;
    return *m_p_Entries;
}

Tracer::Tracer(QString name)
    : m_qs_ModuleName(name)
{
    std::lock_guard<std::mutex> hold(g_TraceBase.Lock());
    QList<TracerEntry>& entries = g_TraceBase.Entries();
    // Index of the first entry that sorts after name, or -1 to append; for example, adding "B" to
    // "A","C" inserts it at 1.
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < entries.size(); i++) {
        int c = QString::compare(entries[i].m_qs_Name, name, Qt::CaseSensitive);
        // The name is already registered, so its switch and data pointer stay as they are.
        if (c == 0)
            return;
        if (c > 0 && insertAt < 0)
            insertAt = i;
    }
    TracerEntry entry;
    entry.m_qs_Name = name;
    if (insertAt < 0)
        entries.append(entry);
    else
        entries.insert(insertAt, entry);
}

Tracer::~Tracer() = default;

bool Tracer::TraceActive() const
{
    std::lock_guard<std::mutex> hold(g_TraceBase.Lock());
    // A linear search by name runs on every write; a name with no entry counts as off.
    for (const TracerEntry& entry : g_TraceBase.Entries())
        if (entry.m_qs_Name == m_qs_ModuleName)
            return entry.m_i_Enabled != 0;
    return false;
}

Tracer Tracer::operator<<(const char* text)
{
    if (TraceActive())
        fprintf(stderr, "%s", text ? text : "");
    return *this;
}

Tracer Tracer::operator<<(const QString& text)
{
    if (TraceActive())
        fprintf(stderr, "%s", text.toUtf8().constData());
    return *this;
}

// Numbers and bools are followed by a space, while text is written exactly as given.
Tracer Tracer::operator<<(int value)
{
    if (TraceActive())
        fprintf(stderr, "%d ", value);
    return *this;
}

Tracer Tracer::operator<<(unsigned int value)
{
    if (TraceActive())
        fprintf(stderr, "%u ", value);
    return *this;
}

Tracer Tracer::operator<<(double value)
{
    if (TraceActive())
        fprintf(stderr, "%s ", NumberText::FromDoubleBytes(value).constData());
    return *this;
}

Tracer Tracer::operator<<(bool value)
{
    if (TraceActive())
        fprintf(stderr, "%s ", value ? "true" : "false");
    return *this;
}

int Tracer::GetNumberOfModules()
{
    std::lock_guard<std::mutex> hold(g_TraceBase.Lock());
    return int(g_TraceBase.Entries().size());
}

TracerEntry Tracer::GetEntry(int i)
{
    std::lock_guard<std::mutex> hold(g_TraceBase.Lock());
    QList<TracerEntry>& entries = g_TraceBase.Entries();
    // An out-of-range index gives a default entry: empty name, switched off, null data.
    if (i < 0 || i >= entries.size())
        return TracerEntry();
    return entries[i];
}

void Tracer::SetDataPointer(int i, void* p)
{
    std::lock_guard<std::mutex> hold(g_TraceBase.Lock());
    QList<TracerEntry>& entries = g_TraceBase.Entries();
    if (i >= 0 && i < entries.size())
        entries[i].m_p_Data = p;
}

void Tracer::SetActive(int i, bool on)
{
    std::lock_guard<std::mutex> hold(g_TraceBase.Lock());
    QList<TracerEntry>& entries = g_TraceBase.Entries();
    if (i >= 0 && i < entries.size())
        entries[i].m_i_Enabled = on ? 1 : 0;
}
