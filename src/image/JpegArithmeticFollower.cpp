#include "JpegArithmeticFollower.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Qe in the high half, the next state after the more probable symbol in
// the third byte, and after the less probable one in the low seven bits
// with the switch of the more probable symbol above them; state 113 keeps
// a probability of one half for good.
const int32_t JpegArithmeticFollower::QeTable[114] = {
    0x5a1d0181, 0x2586020e, 0x11140310, 0x080b0412, 0x03d80514, 0x01da0617, 0x00e50719, 0x006f081c, 0x0036091e,
    0x001a0a21, 0x000d0b23, 0x00060c09, 0x00030d0a, 0x00010d0c, 0x5a7f0f8f, 0x3f251024, 0x2cf21126, 0x207c1227,
    0x17b91328, 0x1182142a, 0x0cef152b, 0x09a1162d, 0x072f172e, 0x055c1830, 0x04061931, 0x03031a33, 0x02401b34,
    0x01b11c36, 0x01441d38, 0x00f51e39, 0x00b71f3b, 0x008a203c, 0x0068213e, 0x004e223f, 0x003b2320, 0x002c0921,
    0x5ae125a5, 0x484c2640, 0x3a0d2741, 0x2ef12843, 0x261f2944, 0x1f332a45, 0x19a82b46, 0x15182c48, 0x11772d49,
    0x0e742e4a, 0x0bfb2f4b, 0x09f8304d, 0x0861314e, 0x0706324f, 0x05cd3330, 0x04de3432, 0x040f3532, 0x03633633,
    0x02d43734, 0x025c3835, 0x01f83936, 0x01a43a37, 0x01603b38, 0x01253c39, 0x00f63d3a, 0x00cb3e3b, 0x00ab3f3d,
    0x008f203d, 0x5b1241c1, 0x4d044250, 0x412c4351, 0x37d84452, 0x2fe84553, 0x293c4654, 0x23794756, 0x1edf4857,
    0x1aa94957, 0x174e4a48, 0x14244b48, 0x119c4c4a, 0x0f6b4d4a, 0x0d514e4b, 0x0bb64f4d, 0x0a40304d, 0x583251d0,
    0x4d1c5258, 0x438e5359, 0x3bdd545a, 0x34ee555b, 0x2eae565c, 0x299a575d, 0x25164756, 0x557059d8, 0x4ca95a5f,
    0x44d95b60, 0x3e225c61, 0x38245d63, 0x32b45e63, 0x2e17565d, 0x56a860df, 0x4f466165, 0x47e56266, 0x41cf6367,
    0x3c3d6468, 0x375e5d63, 0x52316669, 0x4c0f676a, 0x4639686b, 0x415e6367, 0x56276ae9, 0x50e76b6c, 0x4b85676d,
    0x55976d6e, 0x504f6b6f, 0x5a106fee, 0x55226d70, 0x59eb6ff0, 0x5a1d7171,
};

namespace {

constexpr int DcBins = 64, AcBins = 256;
constexpr int BlockSide = 8, Coefficients = 64;
constexpr int MostBlocksInMcu = 10;

uint64_t DividedUp(uint64_t value, uint64_t by)
{
    return (value + by - 1) / by;
}

// The decoder's registers and its reading of the coded data, as libjpeg's
// arith_decode and get_byte have them.
struct ArithmeticDecoder
{
    JpegArithmeticFollower::Source& source;
    int& marker;
    bool lost = false; // the data ended, where libjpeg makes up an end marker
    int64_t c = 0, a = 0;
    int ct = -16;

    ArithmeticDecoder(JpegArithmeticFollower::Source& from, int& met) : source(from), marker(met) {}

    void Restart()
    {
        c = 0;
        a = 0;
        ct = -16;
    }
    // A marker met in the data is left for after the scan, and zeros stand
    // for the data from there on, which arithmetic coding allows.
    int Next()
    {
        if (marker || lost)
            return 0;
        int data = source.Byte();
        if (data == 0xFF) {
            do
                data = source.Byte();
            while (data == 0xFF);
            if (data == 0)
                return 0xFF;
            if (data > 0) {
                marker = data;
                return 0;
            }
        }
        if (data < 0) {
            lost = true;
            return 0;
        }
        return data;
    }
    int Decode(unsigned char* st)
    {
        while (a < 0x8000) {
            if (--ct < 0) {
                c = (c << 8) | Next();
                if ((ct += 8) < 0)
                    if (++ct == 0)
                        a = 0x8000;
            }
            a <<= 1;
        }
        int sv = *st;
        int64_t qe = JpegArithmeticFollower::QeTable[sv & 0x7F];
        const int nl = int(qe & 0xFF);
        qe >>= 8;
        const int nm = int(qe & 0xFF);
        qe >>= 8;
        int64_t temp = a - qe;
        a = temp;
        temp <<= ct;
        if (c >= temp) {
            c -= temp;
            if (a < qe) {
                a = qe;
                *st = (unsigned char)((sv & 0x80) ^ nm);
            } else {
                a = qe;
                *st = (unsigned char)((sv & 0x80) ^ nl);
                sv ^= 0x80;
            }
        } else if (a < 0x8000) {
            if (a < qe) {
                *st = (unsigned char)((sv & 0x80) ^ nl);
                sv ^= 0x80;
            } else {
                *st = (unsigned char)((sv & 0x80) ^ nm);
            }
        }
        return sv >> 7;
    }
    // libjpeg's next_marker: past any data left to the next marker.
    bool NextMarker()
    {
        for (;;) {
            int code = source.Byte();
            while (code >= 0 && code != 0xFF)
                code = source.Byte();
            do
                code = source.Byte();
            while (code == 0xFF);
            if (code < 0) {
                lost = true;
                return false;
            }
            if (code != 0) {
                marker = code;
                return true;
            }
        }
    }
    // libjpeg's read_restart_marker: the next marker must be the restart
    // expected; at any other libjpeg warns that it must resync, and the
    // data from there on is not the picture's (damage). false where the
    // data ended first.
    bool ReadRestart(int expected, bool& inPlace)
    {
        if (!marker && !NextMarker())
            return false;
        inPlace = marker == 0xD0 + expected;
        if (inPlace)
            marker = 0;
        return true;
    }
};

// A DC difference (libjpeg's Decode_DC_DIFF and what follows it); false
// where libjpeg warns of a bad code (a magnitude beyond 15 bits).
bool DecodeDc(ArithmeticDecoder& d, unsigned char* stats, int& context, int lower, int upper)
{
    unsigned char* st = stats + context;
    if (d.Decode(st) == 0) {
        context = 0;
        return true;
    }
    const int sign = d.Decode(st + 1);
    st += 2 + sign;
    int m = d.Decode(st);
    if (m != 0) {
        st = stats + 20;
        while (d.Decode(st)) {
            if ((m <<= 1) == 0x8000)
                return false;
            st += 1;
        }
    }
    if (m < int((1L << lower) >> 1))
        context = 0;
    else if (m > int((1L << upper) >> 1))
        context = 12 + sign * 4;
    else
        context = 4 + sign * 4;
    st += 14;
    while (m >>= 1)
        d.Decode(st);
    return true;
}

// The AC coefficients ss to se of a block; false where libjpeg warns of a
// bad code (a run past se, or a magnitude beyond 15 bits). With bits,
// each position decoded is marked nonzero as the coefficient libjpeg
// stores there (the value shifted by al, kept in 16 bits) is.
bool DecodeAc(ArithmeticDecoder& d, unsigned char* stats, unsigned char* fixed, int bound, int ss,
              int se, int al, uint64_t* bits)
{
    for (int k = ss; k <= se; k++) {
        unsigned char* st = stats + 3 * (k - 1);
        if (d.Decode(st))
            break;
        while (d.Decode(st + 1) == 0) {
            st += 3;
            if (++k > se)
                return false;
        }
        const int sign = d.Decode(fixed);
        st += 2;
        int m = d.Decode(st);
        if (m != 0 && d.Decode(st)) {
            m <<= 1;
            st = stats + (k <= bound ? 189 : 217);
            while (d.Decode(st)) {
                if ((m <<= 1) == 0x8000)
                    return false;
                st += 1;
            }
        }
        int v = m;
        st += 14;
        while (m >>= 1)
            if (d.Decode(st))
                v |= m;
        v += 1;
        if (sign)
            v = -v;
        if (bits) {
            const bool nonzero = uint16_t(unsigned(v) << al) != 0;
            *bits = (*bits & ~(uint64_t(1) << k)) | (uint64_t(nonzero) << k);
        }
    }
    return true;
}

// A refining AC scan's bits for one block: which coefficients turn
// nonzero. false where libjpeg warns of a bad code (a run past se).
bool DecodeAcRefine(ArithmeticDecoder& d, unsigned char* stats, unsigned char* fixed, int ss, int se,
                    uint64_t& bits)
{
    // The last coefficient an earlier scan made nonzero, up to se.
    const uint64_t upTo = (se == Coefficients - 1 ? ~uint64_t(0) : (uint64_t(1) << (se + 1)) - 1) & ~uint64_t(1);
    const uint64_t earlier = bits & upTo;
    const int kex = earlier ? std::bit_width(earlier) - 1 : 0;
    for (int k = ss; k <= se; k++) {
        unsigned char* st = stats + 3 * (k - 1);
        if (k > kex && d.Decode(st))
            break;
        for (;;) {
            if (bits >> k & 1) {
                d.Decode(st + 2);
                break;
            }
            if (d.Decode(st + 1)) {
                d.Decode(fixed);
                bits |= uint64_t(1) << k;
                break;
            }
            st += 3;
            if (++k > se)
                return false;
        }
    }
    return true;
}

} // namespace

JpegArithmeticFollower::JpegArithmeticFollower(uint32_t width, uint32_t height, bool progressive,
                                               const Sampling* sampling, int components)
    : m_ui_Width(width), m_ui_Height(height), m_b_Progressive(progressive), m_v_Sampling(sampling, sampling + components),
      m_v_Components(size_t(components))
{
    for (const Sampling& s : m_v_Sampling)
        m_Max = {std::max(m_Max.h, s.h), std::max(m_Max.v, s.v)};
    for (int i = 0; i < components; i++) {
        m_v_Components[i].widthInBlocks
            = uint32_t(DividedUp(uint64_t(width) * uint64_t(sampling[i].h), uint64_t(m_Max.h) * BlockSide));
        m_v_Components[i].heightInBlocks
            = uint32_t(DividedUp(uint64_t(height) * uint64_t(sampling[i].v), uint64_t(m_Max.v) * BlockSide));
    }
}

JpegArithmeticFollower::~JpegArithmeticFollower() = default;

// Rows no coefficient of which turned nonzero are never made, nor read: a
// flat picture of the largest size costs no memory.
uint64_t* JpegArithmeticFollower::NonzeroRow(int component, uint64_t row, bool make)
{
    Component& c = m_v_Components[size_t(component)];
    if (row >= c.nonzero.size() || !c.nonzero[row]) {
        if (!make)
            return nullptr;
        if (c.nonzero.empty())
            c.nonzero.resize(c.heightInBlocks);
        c.nonzero[row].reset(new uint64_t[c.widthInBlocks]());
    }
    return c.nonzero[row].get();
}

JpegArithmeticFollower::Outcome JpegArithmeticFollower::Follow(const Scan& scan, const Conditioning& conditioning,
                                                               Source& source)
{
    m_i_Marker = 0;
    m_i_ExpectedRestart = -1;
    // A sequential scan codes every coefficient, whatever its header says.
    const bool progressive = m_b_Progressive;
    const bool dcCoded = !progressive || (scan.ss == 0 && scan.ah == 0);
    const bool acCoded = !progressive || scan.ss != 0;

    // The blocks of an MCU, by their component's place in the scan.
    int membership[MostBlocksInMcu];
    int blocksInMcu = 0;
    uint64_t mcusPerRow, mcuRows;
    if (scan.count == 1) {
        const Component& c = m_v_Components[size_t(scan.component[0])];
        mcusPerRow = c.widthInBlocks;
        mcuRows = c.heightInBlocks;
        membership[blocksInMcu++] = 0;
    } else {
        mcusPerRow = DividedUp(m_ui_Width, uint64_t(m_Max.h) * BlockSide);
        mcuRows = DividedUp(m_ui_Height, uint64_t(m_Max.v) * BlockSide);
        for (int i = 0; i < scan.count; i++) {
            const Sampling s = m_v_Sampling[size_t(scan.component[i])];
            for (int b = 0; b < s.h * s.v; b++)
                membership[blocksInMcu++] = i;
        }
    }

    unsigned char dcStats[Tables][DcBins], acStats[Tables][AcBins];
    unsigned char fixed = 113;
    int dcContext[ScanComponents] = {};
    const auto clearStatistics = [&] {
        for (int i = 0; i < scan.count; i++) {
            if (dcCoded) {
                std::memset(dcStats[scan.dcTable[i]], 0, DcBins);
                dcContext[i] = 0;
            }
            if (acCoded)
                std::memset(acStats[scan.acTable[i]], 0, AcBins);
        }
    };
    clearStatistics();
    ArithmeticDecoder d(source, m_i_Marker);
    const unsigned int interval = conditioning.restartInterval;
    unsigned int restartsToGo = interval;
    int nextRestart = 0;
    const int component = scan.component[0];
    const bool refining = scan.ah != 0;
    for (uint64_t row = 0; row < mcuRows; row++) {
        // An AC scan has a component alone, a block an MCU.
        uint64_t* rowBits = acCoded && progressive ? NonzeroRow(component, row, false) : nullptr;
        for (uint64_t column = 0; column < mcusPerRow; column++) {
            if (interval) {
                if (restartsToGo == 0) {
                    bool inPlace = false;
                    if (!d.ReadRestart(nextRestart, inPlace))
                        return Unfollowed;
                    if (!inPlace) {
                        m_i_ExpectedRestart = nextRestart;
                        return RestartOutOfPlace;
                    }
                    nextRestart = (nextRestart + 1) & 7;
                    clearStatistics();
                    d.Restart();
                    restartsToGo = interval;
                }
                restartsToGo--;
            }
            bool good = true;
            if (!progressive) {
                for (int b = 0; b < blocksInMcu && good; b++) {
                    const int i = membership[b];
                    const int dc = scan.dcTable[i], ac = scan.acTable[i];
                    good = DecodeDc(d, dcStats[dc], dcContext[i], conditioning.dcLower[dc], conditioning.dcUpper[dc])
                           && DecodeAc(d, acStats[ac], &fixed, conditioning.acBound[ac], 1, Coefficients - 1, 0,
                                       nullptr);
                }
            } else if (scan.ss == 0 && !refining) {
                for (int b = 0; b < blocksInMcu && good; b++) {
                    const int i = membership[b];
                    const int dc = scan.dcTable[i];
                    good = DecodeDc(d, dcStats[dc], dcContext[i], conditioning.dcLower[dc], conditioning.dcUpper[dc]);
                }
            } else if (scan.ss == 0) {
                for (int b = 0; b < blocksInMcu; b++)
                    d.Decode(&fixed);
            } else {
                uint64_t bits = rowBits ? rowBits[column] : 0;
                const uint64_t before = bits;
                const int ac = scan.acTable[0];
                good = refining ? DecodeAcRefine(d, acStats[ac], &fixed, scan.ss, scan.se, bits)
                                : DecodeAc(d, acStats[ac], &fixed, conditioning.acBound[ac], scan.ss, scan.se, scan.al,
                                           &bits);
                if (bits != before) {
                    if (!rowBits)
                        rowBits = NonzeroRow(component, row, true);
                    rowBits[column] = bits;
                }
            }
            if (d.lost)
                return Unfollowed;
            if (!good)
                return BadCode;
        }
    }
    return Followed;
}
