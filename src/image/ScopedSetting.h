#ifndef TESSEL_SCOPEDSETTING_H
#define TESSEL_SCOPEDSETTING_H

#include <QByteArray>

#include <cstdlib>
#include <utility>

// Sets a process-wide setting (a clock, an observer, a worker cap, a failure
// to inject) for the life of the guard and puts back the value it replaced,
// also when a failed check leaves the scope early: the next test finds the
// process as the previous one found it. The setter returns the value it
// replaces; a plain global (g_Application) is set through a reference.
template <class Value>
class ScopedSetting
{
public:
    using Setter = Value (*)(Value);
    ScopedSetting(Setter set, Value value) : m_Set(set), m_Previous(set(std::move(value))) {}
    ScopedSetting(Value& variable, Value value)
        : m_p_Variable(&variable), m_Previous(std::exchange(variable, std::move(value)))
    {
    }
    ~ScopedSetting()
    {
        if (m_p_Variable)
            *m_p_Variable = std::move(m_Previous);
        else
            m_Set(std::move(m_Previous));
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    Setter m_Set = nullptr;
    Value* m_p_Variable = nullptr;
    Value m_Previous;
};

// Sets an environment variable (HOME, TMPDIR) for the life of the guard, or
// unsets it for a null value, and puts back what it was, also when a failed
// check leaves the scope early: no later test runs with a HOME or TMPDIR
// that names a removed directory.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : m_qba_Name(name)
    {
        const char* old = std::getenv(name);
        m_b_Had = old != nullptr;
        if (old)
            m_qba_Old = old;
        Set(value);
    }
    ~ScopedEnvironment()
    {
        Set(m_b_Had ? m_qba_Old : QByteArray());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const QByteArray& value)
    {
        if (value.isNull())
            unsetenv(m_qba_Name.constData());
        else
            setenv(m_qba_Name.constData(), value.constData(), 1);
    }
    QByteArray m_qba_Name;
    QByteArray m_qba_Old;
    bool m_b_Had = false;
};

#endif
