#ifndef TESSEL_HARDCOPY_H
#define TESSEL_HARDCOPY_H

class GlobalStorage;

// Behind the "Grab Image" button, which does nothing.
class Hardcopy
{
public:
    explicit Hardcopy(GlobalStorage* storage) : m_p_GlobalStorage(storage) {}
    void DoHardcopy() {}
    void WaitForButtonKlick() {}

private:
    GlobalStorage* m_p_GlobalStorage;
};

#endif
