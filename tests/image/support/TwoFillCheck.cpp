/*
 * Wraps TwoFillRead::Differences as a gtest expectation, optionally measuring the first read's
 * resident-memory rise.
 */
#include "TwoFillCheck.h"

#include "PixelBuffer.h"
#include "ResidentMemory.h"
#include "TwoFillRead.h"

#include <gtest/gtest.h>

std::unique_ptr<PixelBuffer> TwoFillCheck(const std::function<PixelBuffer*()>& read, long* kilobytes)
{
    int reads = 0;
    auto measured = [&]() -> PixelBuffer* {
        // Only the first call is measured; the second read runs bare.
        if (!kilobytes || reads++ > 0)
            return read();
        const long before = ResetHighWaterKilobytes();
        PixelBuffer* picture = read();
        *kilobytes = HighWaterKilobytes() - before;
        return picture;
    };
    std::unique_ptr<PixelBuffer> picture;
    const std::string differences = TwoFillRead::Differences(measured, &picture);
    EXPECT_EQ(differences, "") << "bytes no file gave reached the picture";
    return picture;
}
