#ifndef TESSEL_TEST_TWOFILLREAD_H
#define TESSEL_TEST_TWOFILLREAD_H

// A reader must hand out pictures whose every byte came from the file or
// from a clear. Read twice, storage that may hold earlier data filled with
// one byte the first time and another the second (PixelPlane's unwritten
// fill), a picture of bytes no one wrote comes out different. Used by the
// tests of hostile files and by the fuzz harnesses, so no test framework
// here.

#include <functional>
#include <memory>
#include <string>

class PixelBuffer;

namespace TwoFillRead {

// The two fills, the first read's and the second's.
constexpr int FirstFill = 0x5A, SecondFill = 0xA5;

// Every picture is summed whole, pixels and masks.
constexpr long long Whole = 1LL << 62;

// A picture in a line: "none", or its size and depth and a checksum of its
// pixels, and the same of each mask. A picture of more than wholeUpTo
// pixels (whose untouched pages should stay so) by the first and last rows
// of its pixels only.
std::string Describe(PixelBuffer* picture, long long wholeUpTo = Whole);

// Reads twice with read, which gives a new picture or null. The first read
// starts with no kept blocks, as a first open does; the second reuses what
// the first freed, up to blocks of a few megapixels. Gives what differs
// between the two (pixels, masks, or a picture against none), empty when
// nothing; the second picture goes to *second when asked for.
std::string Differences(const std::function<PixelBuffer*()>& read, std::unique_ptr<PixelBuffer>* second = nullptr,
                        long long wholeUpTo = Whole);

// /proc/self/pagemap, open, once it tells a page written from the same page
// before (a sandbox may give zeros for every page), so that whole pages it
// says the system holds nothing for may be taken as the zeros they read as,
// unread; -1 otherwise.
int TrustedPageTable();

} // namespace TwoFillRead

#endif
