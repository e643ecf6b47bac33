/*
 * Builds the pictures and files the image tests read, and reads files back for comparison. Pixel
 * generators give repeatable colours per position, as pixel vectors or as new PixelBuffers;
 * writers encode them as JPEG, PNG, TIFF, GIF or BMP through libjpeg, libpng, libtiff and giflib,
 * or byte by byte for BMP. A second group edits finished JPEG streams at the marker level to make
 * unusual or broken files. Readers decode or pull tags back out. The document helpers write
 * through TesselFileWriter and list or extract the result with the tar command.
 */
#include "ImageFileFixtures.h"

#include "PixelBuffer.h"
#include "TesselFileWriter.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <tiffio.h>

namespace Fixture {

// Each channel is a ramp along x, y or x+y plus a few bits of noise from a hash of the position,
// masked to 0..255, so the same (x, y) always gives the same colour; at (0, 0) the noise is 0 and
// the pixel is black.
Pixel PhotoPixel(int x, int y)
{
    // The unsigned casts make the multiplications wrap instead of overflowing a signed int; noise
    // >> 28 adds 0..15 to red, bits 20..22 add 0..7 to green and bits 12..15 add 0..15 to blue.
    unsigned int noise = (unsigned int)(x * 7919 + y * 104729) * 2654435761u;
    // The mask wraps past 255: at x = 96 the ramp is 96 * 255 / 97 = 252, and with 15 of noise
    // that gives 267 & 0xFF = 11.
    int r = (x * 255 / 97 + (int)(noise >> 28)) & 0xFF;
    int g = (y * 255 / 89 + (int)((noise >> 20) & 7)) & 0xFF;
    int b = ((x + y) * 3 + (int)((noise >> 12) & 15)) & 0xFF;
    return MakePixel(r, g, b);
}

// Row-major with index y * width + x, the same colours PhotoImage stores, so a decoded file can be
// checked against this vector; the size_t casts keep large sizes from overflowing int.
std::vector<Pixel> PhotoPixels(int width, int height)
{
    std::vector<Pixel> pixels((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[(size_t)y * width + x] = PhotoPixel(x, y);
    return pixels;
}

// Returns a new PixelBuffer that the caller owns and must delete.
PixelBuffer* PhotoImage(int width, int height)
{
    PixelBuffer* image = new PixelBuffer(width, height, 32, true, true, true);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image->SetRaw(x, y, PhotoPixel(x, y));
    return image;
}

// The caller owns the result. With flat, pixels take one of three values by band, area = (x / 13 +
// y / 7) % 3; for depth 8, (13, 0) gives area 1 and so 85, and (26, 7) gives area 0 and so 0.
// Depths other than 32 and 8 store area == 0, a 1 or 0. Without flat, the hash fills 24 bits for
// depth 32, its top 8 bits for depth 8 and its top bit otherwise.
PixelBuffer* PatternImage(int width, int height, int depth, bool flat)
{
    PixelBuffer* image = new PixelBuffer(width, height, depth, false, false, false);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned v = (unsigned)(x * 7919 + y * 104729) * 2654435761u;
            unsigned area = (unsigned)(x / 13 + y / 7) % 3;
            if (flat)
                image->SetRaw(x, y, depth == 32 ? area * 0x55A3C1u : depth == 8 ? area * 85 : area == 0);
            else
                image->SetRaw(x, y, depth == 32 ? (v >> 8) & 0xFFFFFF : depth == 8 ? v >> 24 : v >> 31);
        }
    return image;
}

// A smooth picture made by enlarging a small random grid eight times with bilinear interpolation;
// the fixed seed makes every run give the same pixels. The caller owns the result.
PixelBuffer* EnlargedImage(int width, int height)
{
    PixelBuffer* image = new PixelBuffer(width, height, 32, false, false, false);
    std::mt19937 random(20261215u);
    // Two extra cells per side keep x0 + 1 and y0 + 1 inside the grid: for x = width - 1, x0 is at
    // most width / 8, so x0 + 1 < sw.
    const int sw = width / 8 + 2, sh = height / 8 + 2;
    std::vector<int> small((size_t)sw * sh * 3);
    for (int sy = 0; sy < sh; sy++)
        for (int sx = 0; sx < sw; sx++)
            for (int c = 0; c < 3; c++)
                small[((size_t)sy * sw + sx) * 3 + c] =
                    128 + (int)(60 * std::sin(sx * 0.11 + c) * std::cos(sy * 0.07 - c)) + (int)(random() % 9) - 4;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int x0 = x / 8, y0 = y / 8, fx = x % 8, fy = y % 8;
            int rgb[3];
            for (int c = 0; c < 3; c++) {
                auto at = [&](int sx, int sy) { return small[((size_t)sy * sw + sx) * 3 + c]; };
                // The weights 8 - fx and fx add up to 8, so top and bottom are eight times a
                // channel value and the blend below is 64 times one; the + 32 rounds. With fx = fy
                // = 4 and corners 100, 108, 100, 108, top and bottom are 832 and the result is
                // (3328 + 3328 + 32) / 64 = 104.
                const int top = at(x0, y0) * (8 - fx) + at(x0 + 1, y0) * fx;
                const int bottom = at(x0, y0 + 1) * (8 - fx) + at(x0 + 1, y0 + 1) * fx;
                rgb[c] = (top * (8 - fy) + bottom * fy + 32) / 64;
            }
            image->SetRaw(x, y, MakePixel(rgb[0], rgb[1], rgb[2]));
        }
    return image;
}

// Adds a NUL-terminated ASCII entry to IFD 0; size and components both count the terminator, so
// "Cam" is stored as 4 bytes. The unrefs at the end give up this function's references to the
// entry and the allocator.
static void AddAscii(ExifData* data, ExifTag tag, const char* text)
{
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* entry = exif_entry_new_mem(mem);
    size_t size = strlen(text) + 1;
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, (ExifLong)size));
    memcpy(entry->data, text, size);
    entry->size = (unsigned int)size;
    entry->components = size;
    entry->format = EXIF_FORMAT_ASCII;
    entry->tag = tag;
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    exif_entry_unref(entry);
    exif_mem_unref(mem);
}

// Samples are row-major with width * components bytes per row: 1 component is greyscale, 3 is RGB
// and any other count is CMYK. The result is true whenever the file opened, because with
// jpeg_std_error a libjpeg error ends the process instead of returning here.
bool WriteJpeg(const QString& path, int width, int height, int components, const std::vector<unsigned char>& samples,
               int quality, const char* make, const char* model)
{
    FILE* file = fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    // JpegInMemory maps counts the other way round: there anything but 1 or 4 is RGB.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The EXIF block has to go between jpeg_start_compress, which writes the default header
    // markers, and the first scanline, which libjpeg requires for jpeg_write_marker.
    if (make || model) {
        ExifData* data = exif_data_new();
        exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
        if (make)
            AddAscii(data, EXIF_TAG_MAKE, make);
        if (model)
            AddAscii(data, EXIF_TAG_MODEL, model);
        unsigned char* bytes = nullptr;
        unsigned int size = 0;
        exif_data_save_data(data, &bytes, &size);
        jpeg_write_marker(&info, JPEG_APP0 + 1, bytes, size);
        free(bytes);
        exif_data_unref(data);
    }
    for (int y = 0; y < height; y++) {
        // The cast only satisfies libjpeg's row type; compression reads rows and does not change
        // them.
        JSAMPROW row = const_cast<unsigned char*>(samples.data()) + (size_t)y * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    fclose(file);
    return true;
}

// A JPEG file opened by libjpeg with its header read.
struct JpegFile
{
    // Null until Open succeeds; the destructor relies on it to destroy the decompress object only
    // once it has been created.
    FILE* file = nullptr;
    jpeg_decompress_struct info;
    jpeg_error_mgr error;

    bool Open(const QString& path)
    {
        file = fopen(QFile::encodeName(path).constData(), "rb");
        if (!file)
            return false;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        // TRUE asks for an image, not a tables-only stream; the header fills quant_tbl_ptrs and
        // the output size fields the callers read.
        jpeg_read_header(&info, TRUE);
        return true;
    }
    ~JpegFile()
    {
        if (!file)
            return;
        jpeg_destroy_decompress(&info);
        fclose(file);
    }
};

// setup runs after the defaults and quality 90 and before jpeg_start_compress, so it can replace
// the scan script, restart interval or sampling factors. jpeg_mem_dest allocates the output; it is
// copied into the QByteArray and then freed.
QByteArray JpegInMemory(int width, int height, int components, const std::vector<unsigned char>& samples,
                               const std::function<void(jpeg_compress_struct&)>& setup)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    setup(info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; y++) {
        JSAMPROW row = const_cast<unsigned char*>(samples.data()) + (size_t)y * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(bytes), (qsizetype)size);
    free(bytes);
    return out;
}

// Each script row is {component index, Ss, Se, Ah, Al} and becomes a scan of that single
// component; an empty script takes libjpeg's standard progression. scans is declared out here
// because info.scan_info points into it and must stay valid until JpegInMemory has finished
// compressing.
QByteArray ProgressiveJpeg(int width, int height, int components, const std::vector<unsigned char>& samples,
                           const std::vector<std::array<int, 5>>& script)
{
    std::vector<jpeg_scan_info> scans;
    return JpegInMemory(width, height, components, samples, [&](jpeg_compress_struct& info) {
        if (script.empty()) {
            jpeg_simple_progression(&info);
            return;
        }
        for (const std::array<int, 5>& s : script) {
            jpeg_scan_info scan = {};
            scan.comps_in_scan = 1;
            scan.component_index[0] = s[0];
            scan.Ss = s[1];
            scan.Se = s[2];
            scan.Ah = s[3];
            scan.Al = s[4];
            scans.push_back(scan);
        }
        info.scan_info = scans.data();
        info.num_scans = (int)scans.size();
    });
}

QByteArray ProgressiveJpegByComponent(int width, int height, const std::vector<unsigned char>& samples)
{
    // Six scans with no successive approximation: the DC of each of the three components, then
    // coefficients 1..63 of each, so every component arrives complete in two scans of its own.
    return ProgressiveJpeg(width, height, 3, samples,
                           {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 1, 63, 0, 0}, {1, 1, 63, 0, 0},
                            {2, 1, 63, 0, 0}});
}

QByteArray RestartJpeg(int width, int height, int components, const std::vector<unsigned char>& samples)
{
    // Progressive, with a restart marker after every MCU because the interval is 1.
    return JpegInMemory(width, height, components, samples, [](jpeg_compress_struct& info) {
        jpeg_simple_progression(&info);
        info.restart_interval = 1;
    });
}

QByteArray SampledJpeg(int width, int height, const std::vector<unsigned char>& samples, int across, int down)
{
    // Only component 0 changes; the others keep the factors jpeg_set_defaults gives, so 2, 2
    // halves both directions of the rest relative to it and 1, 1 leaves all components at one
    // resolution.
    return JpegInMemory(width, height, 3, samples, [&](jpeg_compress_struct& info) {
        info.comp_info[0].h_samp_factor = across;
        info.comp_info[0].v_samp_factor = down;
    });
}

// at points at the 0xFF of a marker. For most markers the end is at + 2 plus the big-endian
// length, which counts its own two bytes: length 0x0010 at 2 ends at 20. For a scan start (0xDA)
// the end goes on through the entropy data to the next 0xFF that is not a stuffed 0xFF 0x00 or a
// restart marker 0xD0..0xD7.
qsizetype JpegSegmentEnd(const QByteArray& jpeg, qsizetype at)
{
    // Fewer than four bytes left means there is no length field, so the rest is one segment.
    if (at + 4 > jpeg.size())
        return jpeg.size();
    // The min keeps a length that points past the buffer inside it.
    qsizetype end = std::min(jpeg.size(), at + 2 + (uint8_t(jpeg[at + 2]) << 8 | uint8_t(jpeg[at + 3])));
    if (uint8_t(jpeg[at + 1]) != 0xDA)
        return end;
    while (end + 1 < jpeg.size()
           && !(uint8_t(jpeg[end]) == 0xFF && uint8_t(jpeg[end + 1]) != 0
                && (uint8_t(jpeg[end + 1]) < 0xD0 || uint8_t(jpeg[end + 1]) > 0xD7)))
        end++;
    // Scan data that meets no later marker takes the rest of the buffer.
    return end + 1 < jpeg.size() ? end : jpeg.size();
}

// Puts count extra 0xFF bytes before each marker after the first two bytes, which JPEG allows as
// fill. It scans bytes, not segments, so every 0xFF followed by anything but 0x00 or 0xFF gets
// them, restart markers inside scan data included; a final 0xFF gets none.
QByteArray JpegWithFillBytes(const QByteArray& jpeg, int count)
{
    QByteArray filled = jpeg.left(2);
    for (qsizetype i = 2; i < jpeg.size(); i++) {
        const unsigned char next = i + 1 < jpeg.size() ? (unsigned char)jpeg[i + 1] : 0;
        if ((unsigned char)jpeg[i] == 0xFF && next != 0x00 && next != 0xFF)
            filled += QByteArray(count, char(0xFF));
        filled += jpeg[i];
    }
    return filled;
}

// Walks the segments from after the start marker and leaves out every scan, header and entropy
// data together, whose selectors name one of ids. The header holds the selector count at at + 4,
// then two bytes per component with its id first, so ids sit at at + 5, at + 7 and so on. Once
// five or fewer bytes remain, the loop stops and they are copied as they are.
QByteArray JpegWithoutScansOf(const QByteArray& jpeg, std::initializer_list<int> ids)
{
    QByteArray out = jpeg.left(2);
    qsizetype at = 2;
    while (at + 4 < jpeg.size()) {
        const qsizetype end = JpegSegmentEnd(jpeg, at);
        bool dropped = false;
        if (uint8_t(jpeg[at + 1]) == 0xDA)
            for (int i = 0; i < uint8_t(jpeg[at + 4]); i++)
                dropped |= std::count(ids.begin(), ids.end(), uint8_t(jpeg[at + 5 + 2 * i])) > 0;
        if (!dropped)
            out += jpeg.mid(at, end - at);
        at = end;
    }
    return out + jpeg.mid(at);
}

bool SetJpegFrameSize(QByteArray& jpeg, int width, int height)
{
    // Takes the first start-of-frame marker, 0xC0..0xCF without 0xC4, 0xC8 and 0xCC, which are
    // other markers. Past the marker come two length bytes and one precision byte, so height is at
    // + 5, + 6 and width at + 7, + 8, big-endian; i + 9 < size keeps all four in range. False when
    // no such marker is found.
    for (qsizetype i = 2; i + 9 < jpeg.size(); i++) {
        const unsigned char marker = (unsigned char)jpeg[i + 1];
        if ((unsigned char)jpeg[i] == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return true;
        }
    }
    return false;
}

// Output size and component count are those libjpeg's defaults give for the file; each call to
// jpeg_read_scanlines writes one row at the offset of output_scanline. False only when the file
// does not open.
bool DecodeJpeg(const QString& path, int& width, int& height, int& components, std::vector<unsigned char>& samples)
{
    JpegFile jpeg;
    if (!jpeg.Open(path))
        return false;
    jpeg_decompress_struct& info = jpeg.info;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    components = info.output_components;
    samples.assign((size_t)width * height * components, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples.data() + (size_t)info.output_scanline * width * components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

// Quantization table 0 as read from the file's header, 64 entries laid out as libjpeg keeps them,
// so it compares entry by entry with JpegLumaTableForQuality; empty when the file does not open or
// has no table 0.
std::vector<unsigned int> JpegLumaTable(const QString& path)
{
    std::vector<unsigned int> table;
    JpegFile jpeg;
    if (jpeg.Open(path) && jpeg.info.quant_tbl_ptrs[0])
        table.assign(jpeg.info.quant_tbl_ptrs[0]->quantval, jpeg.info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    return table;
}

// No destination is set: the compress object only exists so that jpeg_set_quality computes its
// tables. The colour space must be set before jpeg_set_defaults, which reads it; TRUE limits
// entries to the baseline range.
std::vector<unsigned int> JpegLumaTableForQuality(int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    std::vector<unsigned int> table(info.quant_tbl_ptrs[0]->quantval, info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&info);
    return table;
}

// samples holds height rows of png_get_rowbytes bytes each, e.g. 30 bytes for 8-bit RGB at width
// 10. Palette images get a fixed 256-entry palette with entry i = (i, 255 - i, i / 2), so an index
// can be traced to its colour.
bool WritePng(const QString& path, int width, int height, int colourType, int bitDepth,
              const std::vector<unsigned char>& samples, bool interlaced)
{
    FILE* file = fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; i++)
            palette[i] = png_color{(png_byte)i, (png_byte)(255 - i), (png_byte)(i / 2)};
        png_set_PLTE(png, info, palette, 256);
    }
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows((size_t)height);
    for (int y = 0; y < height; y++)
        rows[y] = const_cast<unsigned char*>(samples.data()) + (size_t)y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

// Reads only the header chunks; -1 when the file does not open.
int PngColourType(const QString& path)
{
    FILE* file = fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    int type = png_get_color_type(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return type;
}

// 8-bit RGB gets an opaque 0xFF filler after each pixel, so rows come out as RGBA; the buffer
// holds width * 4 bytes per row, which is what libpng delivers for 8-bit RGB with the filler and
// for 8-bit RGBA.
bool DecodePng(const QString& path, int& width, int& height, std::vector<unsigned char>& rgba)
{
    FILE* file = fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    rgba.assign((size_t)width * height * 4, 0);
    std::vector<png_bytep> rows((size_t)height);
    for (int y = 0; y < height; y++)
        rows[y] = rgba.data() + (size_t)y * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

bool WriteTiff(const QString& path, int width, int height, const TiffLayout& layout,
               const std::vector<unsigned char>& samples)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)layout.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)layout.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, (uint16_t)layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, (uint16_t)PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, (uint16_t)layout.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, (uint16_t)layout.orientation);
    // One extra sample marked as unassociated alpha; layout.samples counts it together with the
    // colour samples.
    if (layout.extraAlpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, (uint16_t)1, &extra);
    }
    // Bits are rounded up to whole bytes per row: width 3 at one 1-bit sample gives (3 + 7) / 8 =
    // 1 byte.
    size_t rowBytes = ((size_t)width * layout.samples * layout.bits + 7) / 8;
    bool ok = true;
    // Tiles are tileSize wide and tileLength high, or square when tileLength is not set; each tile
    // is zeroed first, so tiles past the right or bottom edge are padded with zeros.
    if (layout.tileSize > 0) {
        int t = layout.tileSize, length = layout.tileLength > 0 ? layout.tileLength : t;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, (uint32_t)t);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, (uint32_t)length);
        size_t bytesPerPixel = (size_t)layout.samples * layout.bits / 8;
        std::vector<unsigned char> tile((size_t)t * length * bytesPerPixel);
        for (int ty = 0; ty < height; ty += length)
            for (int tx = 0; tx < width; tx += t) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < length && ty + y < height; y++)
                    for (int x = 0; x < t && tx + x < width; x++)
                        memcpy(&tile[((size_t)y * t + x) * bytesPerPixel],
                               &samples[(size_t)(ty + y) * rowBytes + (size_t)(tx + x) * bytesPerPixel],
                               bytesPerPixel);
                // After the first failed write, && skips the rest, and the result is false.
                ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)layout.rowsPerStrip);
        // Rows go out in order, one call each, as scanline writing needs.
        for (int y = 0; y < height; y++)
            ok = ok && TIFFWriteScanline(tif, const_cast<unsigned char*>(samples.data()) + (size_t)y * rowBytes,
                                         (uint32_t)y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// Fields whose tag is absent are left as the caller set them, since TIFFGetField gives no
// defaults.
bool ReadTiffTags(const QString& path, TiffTags& tags)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return false;
    uint16_t value16 = 0;
    uint32_t value32 = 0;
    if (TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &value16))
        tags.samples = value16;
    if (TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &value16))
        tags.bits = value16;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &value16))
        tags.photometric = value16;
    if (TIFFGetField(tif, TIFFTAG_COMPRESSION, &value16))
        tags.compression = value16;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &value16))
        tags.orientation = value16;
    if (TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &value32))
        tags.rowsPerStrip = (int)value32;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &value32))
        tags.width = (int)value32;
    if (TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &value32))
        tags.height = (int)value32;
    TIFFClose(tif);
    return true;
}

QByteArray TiffRawStrip(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    QByteArray strip;
    uint64_t* sizes = nullptr;
    // Strip 0 exactly as stored in the file, still compressed; empty when the file does not open,
    // when there is no byte count, when the count is 0 or 1 GiB or more, or when fewer bytes are
    // read.
    if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes && sizes[0] > 0 && sizes[0] < (1u << 30)) {
        strip.resize((qsizetype)sizes[0]);
        if (TIFFReadRawStrip(tif, 0, strip.data(), (tmsize_t)strip.size()) != (tmsize_t)strip.size())
            strip.clear();
    }
    TIFFClose(tif);
    return strip;
}

// giflib makes its own copy of the entries, so the local vector can go; it returns null for a
// count that is not a power of two.
static ColorMapObject* MakeMap(const std::vector<Pixel>& colours)
{
    std::vector<GifColorType> entries(colours.size());
    for (size_t i = 0; i < colours.size(); i++)
        entries[i] = GifColorType{(GifByteType)PixelRed(colours[i]), (GifByteType)PixelGreen(colours[i]),
                                  (GifByteType)PixelBlue(colours[i])};
    return GifMakeMapObject((int)colours.size(), entries.data());
}

// One image on a screen of 8-bit colour resolution with background index 0; either map may be
// empty and is then passed as null. indices holds image.height rows of image.width bytes.
bool WriteGif(const QString& path, int screenWidth, int screenHeight, const std::vector<Pixel>& globalMap,
              const GifImage& image)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    ColorMapObject* global = globalMap.empty() ? nullptr : MakeMap(globalMap);
    ColorMapObject* local = image.localMap.empty() ? nullptr : MakeMap(image.localMap);
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global) == GIF_OK
              && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, local)
                     == GIF_OK;
    // Rows go out in the order they are stored: the four passes when
    // interlaced.
    std::vector<int> order;
    if (image.interlaced) {
        // For height 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; pass++)
            for (int y = start[pass]; y < image.height; y += step[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < image.height; y++)
            order.push_back(y);
    }
    for (int y : order)
        ok = ok && EGifPutLine(gif, const_cast<unsigned char*>(image.indices.data()) + (size_t)y * image.width,
                               image.width) == GIF_OK;
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    return ok;
}

// Writes the low size bytes of value, least significant first, at offset.
static void PutLE(QByteArray& bytes, int offset, unsigned int value, int size)
{
    for (int i = 0; i < size; i++)
        bytes[offset + i] = (char)((value >> (8 * i)) & 0xFF);
}

// A 54-byte header, 14 bytes of file header and 40 of info header with compression 0, then rows
// padded to four bytes: width 5 gives 15 bytes padded to 16, and at height 2 a file of 54 + 32 =
// 86 bytes. Pixel data are always three bytes each, blue, green, red; bitsPerPixel only fills the
// header field at 28.
QByteArray BmpBytes(int width, int height, int bitsPerPixel, const std::vector<Pixel>& pixels)
{
    int stride = ((width * 3 + 3) & ~3);
    QByteArray bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLE(bytes, 2, 54 + stride * height, 4);
    PutLE(bytes, 10, 54, 4);
    PutLE(bytes, 14, 40, 4);
    PutLE(bytes, 18, (unsigned int)width, 4);
    PutLE(bytes, 22, (unsigned int)height, 4);
    PutLE(bytes, 26, 1, 2);
    PutLE(bytes, 28, (unsigned int)bitsPerPixel, 2);
    PutLE(bytes, 34, stride * height, 4);
    for (int r = 0; r < height; r++) {
        QByteArray row(stride, 0);
        // The positive height in the header means rows are stored bottom-up, so the first stored
        // row is the image's last.
        int y = height - 1 - r;
        for (int x = 0; x < width; x++) {
            Pixel p = pixels[(size_t)y * width + x];
            row[x * 3] = (char)PixelBlue(p);
            row[x * 3 + 1] = (char)PixelGreen(p);
            row[x * 3 + 2] = (char)PixelRed(p);
        }
        bytes += row;
    }
    return bytes;
}

// compose runs only when OpenForWrite returns 0; success means Close also returned 0.
bool ComposeDocument(const QString& path, const std::function<void(TesselFileWriter&)>& compose)
{
    TesselFileWriter writer;
    if (writer.OpenForWrite(path) != 0)
        return false;
    compose(writer);
    return writer.Close() == 0;
}

// What tar writes; a tar that hangs is ended after a minute and fails the
// test rather than holding it until the suite's timeout.
static QByteArray TarOutput(const QStringList& arguments)
{
    QProcess tar;
    tar.start("tar", arguments);
    if (!tar.waitForFinished(60000)) {
        ADD_FAILURE() << "tar " << arguments.join(' ').toStdString() << " did not end within 60 s";
        tar.kill();
        // Waiting after kill lets the killed process be collected before returning.
        tar.waitForFinished(5000);
        return QByteArray();
    }
    // Only standard output is returned; error output is not read.
    return tar.readAllStandardOutput();
}

QStringList DocumentMembers(const QString& path)
{
    // Lists a gzip tar, one name per line; the empty piece after the last line end is dropped.
    return QString::fromUtf8(TarOutput(QStringList() << "-tzf" << path)).split('\n', Qt::SkipEmptyParts);
}

QByteArray DocumentEntry(const QString& path, const QString& member)
{
    // Extracts one member to standard output; "--" keeps a member name that starts with a dash
    // from being read as an option.
    return TarOutput(QStringList() << "-xzOf" << path << "--" << member);
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // WriteOnly truncates an existing file; true only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path)
{
    // An unreadable file and an empty one both give an empty array.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace Fixture
