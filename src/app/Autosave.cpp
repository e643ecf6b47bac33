#include "Autosave.h"

Autosave::Autosave(MainFrame* window)
    : m_p_MainFrame(window),
      m_i_Ticks(0)
{
}

Autosave::~Autosave() = default;

void Autosave::TimerEvent()
{
    ++m_i_Ticks;
}
