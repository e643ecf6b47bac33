#ifndef TESSEL_AUTOSAVE_H
#define TESSEL_AUTOSAVE_H

class MainFrame;

// A window's automatic saving. The window ticks it once a second.
class Autosave
{
public:
    explicit Autosave(MainFrame* window);
    ~Autosave();

    void TimerEvent();
    int GetNumberOfTicks() const { return m_i_Ticks; }

private:
    MainFrame* m_p_MainFrame;
    int m_i_Ticks;
};

#endif
