#ifndef TESSEL_CALLBACK_H
#define TESSEL_CALLBACK_H

typedef void* (*CallbackFunction)(void* data, void* argument);

// A function bound to its owner object, held by value. Receivers bind a static
// trampoline whose name ends in "CB" and forwards to the member of that name.
class Callback
{
public:
    Callback() = default;
    Callback(CallbackFunction function, void* data)
        : m_p_Function(function), m_p_Data(data)
    {
    }
    ~Callback() = default;

    void* Execute(void* argument) const
    {
        return m_p_Function ? m_p_Function(m_p_Data, argument) : nullptr;
    }
    void Clear()
    {
        m_p_Function = nullptr;
        m_p_Data = nullptr;
    }
    bool IsEmpty() const { return m_p_Function == nullptr; }
    bool operator==(const Callback& other) const
    {
        return m_p_Function == other.m_p_Function && m_p_Data == other.m_p_Data;
    }

private:
    CallbackFunction m_p_Function = nullptr;
    void* m_p_Data = nullptr;
};

#endif
