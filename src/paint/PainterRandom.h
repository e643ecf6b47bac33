#ifndef TESSEL_PAINTERRANDOM_H
#define TESSEL_PAINTERRANDOM_H

// The random numbers of the airbrush, speckle and smear. The painter draws
// them all from one source so that a test can put a predictable one in; the
// default source is the program's Utilities::Random.
class PainterRandom
{
public:
    virtual ~PainterRandom() = default;
    // 0..n-1 (0 for n below 1).
    virtual int Random(int n);
    // 0..limit.
    virtual float Random(float limit);

    // The shared default source.
    static PainterRandom* Default();
};

#endif
