#ifndef TESSEL_JPEGARITHMETICFOLLOWER_H
#define TESSEL_JPEGARITHMETICFOLLOWER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Follows the coded data of an arithmetic-coded stream's scans exactly as
// libjpeg-turbo's decoder decodes it, before any scan is decoded, to find
// where libjpeg would first warn of a bad arithmetic code: a few hundred
// bytes may claim a picture whose scans fill half a gigabyte of
// coefficients before the code goes wrong. It keeps the decoder's
// statistics and, for refining AC scans, one bit a coefficient of each
// block: whether an earlier scan made it nonzero. Whatever it does not
// follow as libjpeg does, it gives up on and claims nothing.
class JpegArithmeticFollower
{
public:
    enum Outcome {
        Followed, // to the scan's last block, with no bad code
        BadCode,  // libjpeg warns of a bad arithmetic code in this scan
        RestartOutOfPlace, // a marker where a restart was due: libjpeg resyncs
        Unfollowed
    };

    // The bytes of the stream, a block at a time.
    class Source
    {
    public:
        const unsigned char* at = nullptr;
        const unsigned char* end = nullptr;
        // More bytes from at on; false at the end of the data.
        virtual bool Fill() = 0;
        int Byte()
        {
            if (at == end && !Fill())
                return -1;
            return *at++;
        }

    protected:
        ~Source() = default;
    };

    // A scan names its tables in four bits each: arithmetic coding has no
    // table contents to lack, so libjpeg takes any of the sixteen.
    static constexpr int Tables = 16;
    static constexpr int ScanComponents = 4;
    // What a stream's segments set, from its start marker on: the
    // conditioning of each table and the restart interval.
    struct Conditioning {
        int dcLower[Tables];
        int dcUpper[Tables];
        int acBound[Tables];
        unsigned int restartInterval = 0;
        Conditioning()
        {
            for (int t = 0; t < Tables; t++) {
                dcLower[t] = 0;
                dcUpper[t] = 1;
                acBound[t] = 5;
            }
        }
    };
    struct Sampling {
        int h, v;
    };
    // A scan as its header gives it, once the walk has checked it as
    // libjpeg does (its components among the frame's, its progression, at
    // most ten blocks an MCU): components by their index in the frame, with
    // the tables each names.
    struct Scan {
        int count = 0;
        int component[ScanComponents] = {};
        int dcTable[ScanComponents] = {};
        int acTable[ScanComponents] = {};
        int ss = 0, se = 0, ah = 0, al = 0;
    };

    // The frame, once its samplings are known valid.
    JpegArithmeticFollower(uint32_t width, uint32_t height, bool progressive, const Sampling* sampling,
                           int components);
    ~JpegArithmeticFollower();
    JpegArithmeticFollower(const JpegArithmeticFollower&) = delete;
    JpegArithmeticFollower& operator=(const JpegArithmeticFollower&) = delete;

    // Follows a scan's coded data from its first byte, restarts included;
    // gives up where the data ends (libjpeg makes up an end marker). After
    // it, GetMarker is the marker the data ran into, which libjpeg reads
    // next (0 when none was read), or the one found where a restart was
    // due, GetExpectedRestart's number.
    Outcome Follow(const Scan& scan, const Conditioning& conditioning, Source& source);
    int GetMarker() const { return m_i_Marker; }
    int GetExpectedRestart() const { return m_i_ExpectedRestart; }

    // libjpeg's probability estimation table (Qe, next states, switch).
    static const int32_t QeTable[114];

private:
    struct Component {
        uint32_t widthInBlocks = 0, heightInBlocks = 0;
        // A bit a zig-zag position of each block, from AC scans; a row of
        // blocks is made when a coefficient in it first turns nonzero.
        std::vector<std::unique_ptr<uint64_t[]>> nonzero;
    };
    // A row of a component's blocks; null when none is made and make is not
    // set.
    uint64_t* NonzeroRow(int component, uint64_t row, bool make);

    uint32_t m_ui_Width, m_ui_Height;
    bool m_b_Progressive;
    Sampling m_Max = {1, 1};
    std::vector<Sampling> m_v_Sampling;
    std::vector<Component> m_v_Components;
    int m_i_Marker = 0;
    int m_i_ExpectedRestart = -1;
};

#endif
