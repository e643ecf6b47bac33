#ifndef TESSEL_TEST_IMAGEFILEFIXTURES_H
#define TESSEL_TEST_IMAGEFILEFIXTURES_H

// Image files written in the tests by the codec libraries themselves (and a
// BMP byte by byte), so that the readers are tried on files not made by our
// own writers.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

#include "Pixel.h"

struct jpeg_compress_struct;

class PixelBuffer;
class TesselFileWriter;

// Readable QStrings in test failure messages.
#include <ostream>
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Fixture {

// A deterministic, photo-like pixel (smooth gradients with some texture).
Pixel PhotoPixel(int x, int y);
std::vector<Pixel> PhotoPixels(int width, int height);
// A new 32-bit buffer with masks holding PhotoPixel.
PixelBuffer* PhotoImage(int width, int height);
// A new buffer of any depth without masks: noise, or flat areas with edges
// (as a drawing has).
PixelBuffer* PatternImage(int width, int height, int depth, bool flat);
// A new 32-bit buffer without masks: a small seeded photograph (soft shapes
// and grain), one pixel for 8 x 8, enlarged by bilinear interpolation. Most
// neighbouring bytes are equal, yet nothing repeats as in a drawing.
PixelBuffer* EnlargedImage(int width, int height);

// components 1 (grey), 3 (RGB) or 4 (CMYK with an Adobe marker, inverted
// inks as most programs store them). samples: width * height * components.
bool WriteJpeg(const QString& path, int width, int height, int components, const std::vector<unsigned char>& samples,
               int quality = 90, const char* make = nullptr, const char* model = nullptr);
// A JPEG in memory written by libjpeg with its defaults at quality 90
// (components 1, 3 or 4: grey, RGB, CMYK as given), then whatever setup
// changes.
QByteArray JpegInMemory(int width, int height, int components, const std::vector<unsigned char>& samples,
                        const std::function<void(jpeg_compress_struct&)>& setup);
// A progressive JPEG in memory: the library's own scans, or with scans the
// given script (each scan: component, first and last coefficient, Ah, Al).
QByteArray ProgressiveJpeg(int width, int height, int components, const std::vector<unsigned char>& samples,
                           const std::vector<std::array<int, 5>>& script = {});
// A colour one whose components are each in scans of their own: the DC
// scans of all three, then their AC scans.
QByteArray ProgressiveJpegByComponent(int width, int height, const std::vector<unsigned char>& samples);
// The same in libjpeg's progression with a restart marker after every MCU.
QByteArray RestartJpeg(int width, int height, int components, const std::vector<unsigned char>& samples);
// A YCbCr JPEG in memory (samples RGB) whose luma is sampled across x down
// times, its chroma once.
QByteArray SampledJpeg(int width, int height, const std::vector<unsigned char>& samples, int across, int down);
// Where the segment of a JPEG stream whose marker is at at ends: a scan's
// with its coded data, up to the next marker that is no restart.
qsizetype JpegSegmentEnd(const QByteArray& jpeg, qsizetype at);
// The stream with count fill bytes (0xFF) before every marker but the
// start: restarts inside the coded data, tables, frame, scan headers, end.
QByteArray JpegWithFillBytes(const QByteArray& jpeg, int count);
// A JPEG stream without the scans (header and data) that hold any of the
// components of the given ids.
QByteArray JpegWithoutScansOf(const QByteArray& jpeg, std::initializer_list<int> ids);
// Patches the frame header of a JPEG (any SOF marker) to claim another size.
bool SetJpegFrameSize(QByteArray& jpeg, int width, int height);
// Decodes a JPEG with libjpeg into its samples (components per pixel).
bool DecodeJpeg(const QString& path, int& width, int& height, int& components, std::vector<unsigned char>& samples);
// The luminance quantisation table of a JPEG file, or of the library's
// tables for a quality setting.
std::vector<unsigned int> JpegLumaTable(const QString& path);
std::vector<unsigned int> JpegLumaTableForQuality(int quality);

// rows: the raw sample bytes of each row, top first, as libpng takes them.
bool WritePng(const QString& path, int width, int height, int colourType, int bitDepth,
              const std::vector<unsigned char>& samples, bool interlaced = false);
// Colour type of a PNG file, -1 when it cannot be read.
int PngColourType(const QString& path);
// RGBA bytes of an 8-bit PNG of type 2 or 6 (alpha 255 for type 2).
bool DecodePng(const QString& path, int& width, int& height, std::vector<unsigned char>& rgba);

struct TiffLayout
{
    int samples = 3;
    int bits = 8;
    int photometric = 2;
    int tileSize = 0;          // 0: strips
    int tileLength = 0;        // 0: tileSize
    int rowsPerStrip = 1;
    int compression = 1;
    bool extraAlpha = false;   // fourth sample as unassociated alpha
    int orientation = 1;       // 1: top row first; 4: bottom row first
};
bool WriteTiff(const QString& path, int width, int height, const TiffLayout& layout,
               const std::vector<unsigned char>& samples);
// Selected tags of a TIFF file.
struct TiffTags
{
    int samples = 0, bits = 0, photometric = -1, compression = -1, rowsPerStrip = -1, orientation = -1;
    int width = 0, height = 0;
};
bool ReadTiffTags(const QString& path, TiffTags& tags);
// The stored bytes of strip 0 of a TIFF file; empty when it cannot be read.
QByteArray TiffRawStrip(const QString& path);

struct GifImage
{
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int localColours = 0;                 // 0: no local map
    std::vector<Pixel> localMap;
    std::vector<unsigned char> indices;   // width * height, display order
};
// globalColours 0: no global map.
bool WriteGif(const QString& path, int screenWidth, int screenHeight, const std::vector<Pixel>& globalMap,
              const GifImage& image);

// A BMP file header plus information header and rows, bottom row first.
QByteArray BmpBytes(int width, int height, int bitsPerPixel, const std::vector<Pixel>& pixels);

// Writes a document whose content the function composes; false when the
// writer could not open or pack it.
bool ComposeDocument(const QString& path, const std::function<void(TesselFileWriter&)>& compose);

// The members of a document archive in stored order, and one member's bytes.
QStringList DocumentMembers(const QString& path);
QByteArray DocumentEntry(const QString& path, const QString& member);

bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

} // namespace Fixture

#endif
