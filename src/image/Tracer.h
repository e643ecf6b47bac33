#ifndef TESSEL_TRACER_H
#define TESSEL_TRACER_H

#include <QList>
#include <QString>

#include <mutex>

// One module of the trace registry.
struct TracerEntry
{
    QString m_qs_Name;
    int m_i_Enabled = 0;
    void* m_p_Data = nullptr; // owned by the trace-switch panel, opaque here
};

// The process-wide registry of trace modules, sorted by name. It is constant-
// initialised (no constructor runs), so a tracing object built during static
// initialisation of another file still finds it; the list itself is made on
// first use. Documents are packed on worker threads that trace while the GUI
// thread adds modules and flips switches: every use holds the lock.
class TracerRegistry
{
public:
    constexpr TracerRegistry() = default;
    ~TracerRegistry();
    TracerRegistry(const TracerRegistry&) = delete;
    TracerRegistry& operator=(const TracerRegistry&) = delete;

    // The list, for a caller holding Lock().
    QList<TracerEntry>& Entries();
    std::mutex& Lock() { return m_Lock; }

private:
    std::mutex m_Lock;
    QList<TracerEntry>* m_p_Entries = nullptr;
};

extern constinit TracerRegistry g_TraceBase;

// Per-module debug trace on the standard error stream. A tracing class derives
// from it with its own class name; every module starts switched off.
class Tracer
{
public:
    explicit Tracer(QString name);
    ~Tracer();
    Tracer(const Tracer&) = default;
    Tracer& operator=(const Tracer&) = default;

    Tracer operator<<(const char* text);
    Tracer operator<<(const QString& text);
    Tracer operator<<(int value);
    Tracer operator<<(unsigned int value);
    Tracer operator<<(double value);
    Tracer operator<<(bool value);

    bool TraceActive() const;

    static int GetNumberOfModules();
    static TracerEntry GetEntry(int i);
    static void SetDataPointer(int i, void* p);
    static void SetActive(int i, bool on);

private:
    QString m_qs_ModuleName;
};

#endif
