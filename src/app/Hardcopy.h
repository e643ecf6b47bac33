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
    [[maybe_unused]] GlobalStorage* m_p_GlobalStorage; // kept for when grabbing is built
};

#endif
