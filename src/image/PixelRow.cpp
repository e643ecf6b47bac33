/*
 * Converts rows between Pixel words (red in bits 16 to 23, green in 8 to 15, blue in 0 to 7) and
 * packed RGB, BGR or grey bytes. ToRgb and FromRgb first run an SSSE3 byte shuffle, where the
 * processor has it, over as much of the row as it can take. They then hand the rest to the plain
 * loop at the index it returns.
 */
#include "PixelRow.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSEL_PIXELROW_SHUFFLE 1
#endif

void PixelRow::ToRgbPlain(const Pixel* __restrict in, unsigned char* __restrict out, int count)
{
    for (int x = 0; x < count; x++) {
        Pixel p = in[x];
        out[3 * x] = (unsigned char)(p >> 16);
        out[3 * x + 1] = (unsigned char)(p >> 8);
        out[3 * x + 2] = (unsigned char)p;
    }
}

void PixelRow::FromRgbPlain(const unsigned char* __restrict in, Pixel* __restrict out, int count)
{
    for (int x = 0; x < count; x++)
        out[x] = ((Pixel)in[3 * x] << 16) | ((Pixel)in[3 * x + 1] << 8) | (Pixel)in[3 * x + 2];
}

#ifdef TESSEL_PIXELROW_SHUFFLE
// Four pixels at a time with one byte shuffle; the 16-byte loads and stores
// stay inside the row because the last pixels go through the plain loop.
__attribute__((target("ssse3"))) static int ToRgbShuffle(const Pixel* in, unsigned char* out, int count)
{
    // On x86 a word's bytes lie blue, green, red, top, so bytes 2, 1, 0 of each of four words give
    // R, G, B. The -1 lanes write zeros into the last four output bytes, which the next store or
    // the plain loop overwrites.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    // x + 6 <= count keeps the 16-byte store inside the 3 * count output bytes: with count 6, x =
    // 0 writes bytes 0 to 15 of 18, while x = 4 would need bytes up to 27.
    for (; x + 6 <= count; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), order));
    return x;
}

__attribute__((target("ssse3"))) static int FromRgbShuffle(const unsigned char* in, Pixel* out, int count)
{
    // The -1 lanes zero each word's top byte, as the plain form does.
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    int x = 0;
    // The same bound keeps the 16-byte load from 3 * x inside the 3 * count input bytes.
    for (; x + 6 <= count; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x)), order));
    return x;
}

static bool HasShuffle()
{
    // The processor is asked once; later calls read the stored answer.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void PixelRow::ToRgb(const Pixel* in, unsigned char* out, int count)
{
    int done = 0;
#ifdef TESSEL_PIXELROW_SHUFFLE
    if (HasShuffle())
        done = ToRgbShuffle(in, out, count);
#endif
    ToRgbPlain(in + done, out + 3 * done, count - done);
}

void PixelRow::FromRgb(const unsigned char* in, Pixel* out, int count)
{
    int done = 0;
#ifdef TESSEL_PIXELROW_SHUFFLE
    if (HasShuffle())
        done = FromRgbShuffle(in, out, count);
#endif
    FromRgbPlain(in + 3 * done, out + done, count - done);
}

void PixelRow::FromBgr(const unsigned char* __restrict in, Pixel* __restrict out, int count)
{
    for (int x = 0; x < count; x++)
        out[x] = ((Pixel)in[3 * x + 2] << 16) | ((Pixel)in[3 * x + 1] << 8) | (Pixel)in[3 * x];
}

void PixelRow::FromGrey(const unsigned char* __restrict in, Pixel* __restrict out, int count)
{
    // Multiplying by 0x010101 copies the byte into all three channels: 0x40 gives 0x404040.
    for (int x = 0; x < count; x++)
        out[x] = (Pixel)in[x] * 0x010101u;
}

#undef TESSEL_PIXELROW_SHUFFLE // file-local: the next file of a unity unit must not see it
