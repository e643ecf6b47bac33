#ifndef TESSEL_TEST_TWOFILLCHECK_H
#define TESSEL_TEST_TWOFILLCHECK_H

#include <functional>
#include <memory>

class PixelBuffer;

// Reads a picture twice as TwoFillRead::Differences does, and fails the
// test when the two differ (a byte the reader never wrote reached it) or
// when one read refuses what the other opens; gives the second picture.
// kilobytes, when given, receives how far the first read took resident
// memory beyond what was resident before it.
std::unique_ptr<PixelBuffer> TwoFillCheck(const std::function<PixelBuffer*()>& read, long* kilobytes = nullptr);

#endif
