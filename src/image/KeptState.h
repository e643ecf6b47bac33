#ifndef TESSEL_KEPTSTATE_H
#define TESSEL_KEPTSTATE_H

#include <mutex>

// State that costs more to make afresh than to use: compressors, and output
// buffers whose pages were touched before (fresh memory costs more to touch
// than compressing into it). One use at a time gets the state the last use
// left; a use that meets another in flight (an autosave on its thread) gets
// a fresh state of its own, dropped with it. Each type T has one kept state.
template <typename T> class KeptState
{
public:
    KeptState() : m_Hold(Shared().lock, std::try_to_lock) {}
    KeptState(const KeptState&) = delete;
    KeptState& operator=(const KeptState&) = delete;

    T& Get() { return m_Hold.owns_lock() ? Shared().state : m_Own; }

private:
    struct Kept
    {
        std::mutex lock;
        T state;
    };
    static Kept& Shared()
    {
        static Kept kept;
        return kept;
    }
    std::unique_lock<std::mutex> m_Hold;
    T m_Own;
};

#endif
