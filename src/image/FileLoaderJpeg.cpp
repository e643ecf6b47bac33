// JPEG reading (line by line, shared with the thumbnails) and writing.
#include "FileLoader.h"

#include "FileLoaderOptions.h"
#include "Pixel.h"
#include "PixelBuffer.h"
#include "PixelRow.h"
#include "ApplicationStorage.h"
#include "BaseData.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "JpegRules.h"

// One decoding session: the decompressor, the rules whose error handler jumps back to
// rules.m_Jump, and failed, which latches once a row read has ended in a library error.
struct FileLoaderJpegState
{
    jpeg_decompress_struct info;
    JpegRules rules;
    bool failed;
};

// Kept free of objects with destructors: the error handler jumps out of it.
static int JpegStartDecompress(FileLoaderJpegState* state, FILE* file, unsigned char** line)
{
    // Installed before the jump point is set, so a library error raised from creation onward lands
    // at the setjmp below and returns -1; the caller then closes, destroying whatever was made.
    state->rules.Install((j_common_ptr)&state->info);
    if (setjmp(state->rules.m_Jump))
        return -1;
    jpeg_create_decompress(&state->info);
    state->rules.StartStream(&state->info);
    // Scans beyond the budget are refused before the first is decoded, at
    // the cost of reading the file once.
    if (!state->rules.AdmitStream(file))
        return -1;
    jpeg_stdio_src(&state->info, file);
    jpeg_read_header(&state->info, TRUE);
    if (!FileLoader::IsImageSizeAllowed(state->info.image_width, state->info.image_height))
        return -1;
    // Told before decompression starts, which decodes every scan of a
    // progressive file into coefficients for all its components, also for a
    // picture whose colours are then not read.
    jpeg_calc_output_dimensions(&state->info);
    J_COLOR_SPACE space = state->info.out_color_space;
    int components = state->info.output_components;
    if (!JpegRules::IsColourSpaceRead(space, components))
        return -1;
    jpeg_start_decompress(&state->info);
    JSAMPARRAY rows = (*state->info.mem->alloc_sarray)((j_common_ptr)&state->info, JPOOL_IMAGE,
                                                       state->info.output_width * components, 1);
    // The library's pool is not cleared; a byte a scanline left would reach
    // the picture.
    memset(rows[0], 0, (size_t)state->info.output_width * components);
    *line = rows[0];
    return 0;
}

static int JpegReadRow(FileLoaderJpegState* state, unsigned char* line)
{
    // Each row read sets its own jump point: the one set in JpegStartDecompress belongs to a frame
    // that has already returned.
    if (setjmp(state->rules.m_Jump))
        return -1;
    JSAMPROW row = line;
    return jpeg_read_scanlines(&state->info, &row, 1) == 1 ? 0 : -1;
}

// Any earlier session is closed first. On success width and height are the output dimensions, and
// rows then come one at a time from JpegReadLine; on failure both stay -1 and the file and decoder
// are released.
int FileLoader::JpegSetFilenameForLoad(QString fileName, int& width, int& height)
{
    JpegClose();
    width = -1;
    height = -1;
    m_p_JpegFile = OpenImageStream(fileName);
    if (!m_p_JpegFile)
        return -1;
    m_p_Jpeg = new FileLoaderJpegState();
    // Zeroed so that JpegClose can destroy it even when starting fails before
    // jpeg_create_decompress has run.
    memset(&m_p_Jpeg->info, 0, sizeof(m_p_Jpeg->info));
    m_p_Jpeg->failed = false;
    if (JpegStartDecompress(m_p_Jpeg, m_p_JpegFile, &m_p_JpegLine) != 0) {
        JpegClose();
        return -1;
    }
    width = (int)m_p_Jpeg->info.output_width;
    height = (int)m_p_Jpeg->info.output_height;
    return 0;
}

unsigned char* FileLoader::JpegReadLine()
{
    // Null once every output row has been read, so jpeg_read_scanlines is never asked for a row
    // past the end; the returned pointer is the single row buffer, overwritten by the next call.
    if (!m_p_Jpeg || !m_p_JpegLine || m_p_Jpeg->failed
        || m_p_Jpeg->info.output_scanline >= m_p_Jpeg->info.output_height)
        return nullptr;
    if (JpegReadRow(m_p_Jpeg, m_p_JpegLine) != 0) {
        // Latched so later calls return null without going back into a decoder that has raised an
        // error.
        m_p_Jpeg->failed = true;
        return nullptr;
    }
    return m_p_JpegLine;
}

void FileLoader::JpegClose()
{
    // Each pointer is reset after it is released, so repeated calls, or a call with nothing open,
    // just return.
    if (m_p_Jpeg) {
        // Destroying needs no finished decompression and cannot fail.
        jpeg_destroy_decompress(&m_p_Jpeg->info);
        delete m_p_Jpeg;
        m_p_Jpeg = nullptr;
    }
    // The line lived in the decoder's image pool and is gone with it.
    m_p_JpegLine = nullptr;
    if (m_p_JpegFile) {
        fclose(m_p_JpegFile);
        m_p_JpegFile = nullptr;
    }
}

// Turns every step-th sample of a decoded row into count pixels. CMYK as
// written by most programs (with an Adobe marker) stores inverted inks.
void FileLoader::JpegLineToPixels(const unsigned char* line, Pixel* target, int count, int step)
{
    // The sample read for pixel x starts at x * step * components; with step 2 and three
    // components, pixels come from bytes 0, 6, 12 and so on.
    if (!m_p_Jpeg)
        return;
    FileLoaderJpegState* state = m_p_Jpeg;
    int components = state->info.output_components;
    if (step == 1 && components == 1) {
        PixelRow::FromGrey(line, target, count);
    } else if (step == 1 && components == 3) {
        PixelRow::FromRgb(line, target, count);
    } else if (components == 1) {
        for (int x = 0; x < count; x++)
            target[x] = (Pixel)line[x * step] * 0x010101u;
    } else if (components == 3) {
        for (int x = 0; x < count; x++) {
            const unsigned char* p = line + (size_t)x * step * 3;
            target[x] = ((Pixel)p[0] << 16) | ((Pixel)p[1] << 8) | p[2];
        }
    } else {
        bool inverted = state->info.saw_Adobe_marker;
        for (int x = 0; x < count; x++) {
            const unsigned char* p = line + (size_t)x * step * 4;
            int c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            // Each ink scaled by the black value, rounded: stored (200, 100, 50, 128) with the
            // marker gives red (200*128+127)/255 = 100, green 50, blue 25.
            target[x] = MakePixel((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
        }
    }
}

PixelBuffer* FileLoader::LoadFileJpeg(QString fileName)
{
    int width, height;
    // Zero-sized output is refused here, so the image below is at least one pixel on each side.
    if (JpegSetFilenameForLoad(fileName, width, height) != 0 || width <= 0 || height <= 0) {
        JpegClose();
        return nullptr;
    }
    // Every row is written or the load fails.
    std::unique_ptr<PixelBuffer> image(CreateImageForRows(width, height));
    if (!image) {
        JpegClose();
        return nullptr;
    }
    // A short or damaged file makes JpegReadLine return null part way; the partly filled image is
    // then dropped by its unique_ptr.
    for (int y = 0; y < height; y++) {
        unsigned char* line = JpegReadLine();
        if (!line) {
            JpegClose();
            return nullptr;
        }
        Pixel* row = FileLoader::RowToFill(image.get(), y);
        JpegLineToPixels(line, row, width, 1);
    }
    JpegClose();
    LoadExifData(fileName);
    return image.release();
}

int FileLoader::JpegQuality()
{
    // Kept as 97 when there is no application or settings store to read from.
    int quality = 97;
    if (g_Application && g_Application->m_p_BaseData)
        g_Application->m_p_BaseData->GetValue("JpegQuality", quality, 50, 99); // the settings slider's range
    return quality;
}

static int JpegCompress(FILE* file, PixelBuffer* image, int quality)
{
    jpeg_compress_struct info;
    JpegRules rules;
    memset(&info, 0, sizeof(info));
    rules.Install((j_common_ptr)&info);
    int width = image->GetWidth();
    int height = image->GetHeight();
    // Volatile so its value is still reliable in the setjmp branch after a jump; three spare bytes
    // beyond one RGB row.
    unsigned char* volatile buffer = static_cast<unsigned char*>(malloc((size_t)width * 3 + 3));
    if (!buffer)
        return -1;
    if (setjmp(rules.m_Jump)) {
        jpeg_destroy_compress(&info);
        free(buffer);
        return -1;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // 32-bit images are converted a whole row at a time; any other depth goes pixel by pixel
    // through Get.
    bool words = image->GetDepth() == 32;
    for (int y = 0; y < height; y++) {
        unsigned char* out = buffer;
        if (words) {
            PixelRow::ToRgb(static_cast<const Pixel*>(static_cast<void*>(image->GetPixelAddress(0, y))), buffer,
                            width);
        } else {
            for (int x = 0; x < width; x++, out += 3) {
                Pixel p = image->Get(x, y);
                out[0] = (unsigned char)(p >> 16);
                out[1] = (unsigned char)(p >> 8);
                out[2] = (unsigned char)p;
            }
        }
        JSAMPROW row = buffer;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    free(buffer);
    return 0;
}

int FileLoader::SaveFileJpeg(QString fileName, PixelBuffer* image)
{
    // JPEG cannot hold more than 65500 pixels a side.
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0 || image->GetWidth() > 65500
        || image->GetHeight() > 65500)
        return -1;
    // The quality is read from the settings at each save.
    return SaveThroughStream(fileName, image, JpegCompress, JpegQuality());
}
