#ifndef TESSEL_SCOPEDSETTING_H
#define TESSEL_SCOPEDSETTING_H

#include <utility>

// Sets a process-wide setting (a clock, an observer, a worker cap, a failure
// to inject) for the life of the guard and puts back the value it replaced,
// also when a failed check leaves the scope early: the next test finds the
// process as the previous one found it. The setter returns the value it replaces.
template <class Value>
class ScopedSetting
{
public:
    using Setter = Value (*)(Value);
    ScopedSetting(Setter set, Value value) : m_Set(set), m_Previous(set(std::move(value))) {}
    ~ScopedSetting() { m_Set(std::move(m_Previous)); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    Setter m_Set;
    Value m_Previous;
};

#endif
