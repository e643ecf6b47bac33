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

// The library's configuration, which its messages' list depends on, comes
// with jpeglib.h.
#include <jpeglib.h>
#include <jerror.h>

// libjpeg's standard error handler ends the process; this one jumps back to
// the call that started the library work, which then gives up cleanly.
struct FileLoaderJpegError
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    void (*standardEmit)(j_common_ptr, int);
};

struct FileLoaderJpegState
{
    jpeg_decompress_struct info;
    FileLoaderJpegError error;
    jpeg_progress_mgr progress;
    bool failed;
};

// A file of many scans costs a pass over the whole picture for each, even
// when the scans hold nothing; real files have a few dozen at most.
static const int JpegScanLimit = 500;

static void JpegProgress(j_common_ptr info)
{
    j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (info->is_decompressor && decompress->input_scan_number > JpegScanLimit) {
        fprintf(stderr, "JPEG: more than %d scans; the file is not read\n", JpegScanLimit);
        longjmp(reinterpret_cast<FileLoaderJpegError*>(info->err)->jump, 1);
    }
}

static void JpegErrorExit(j_common_ptr info)
{
    FileLoaderJpegError* error = reinterpret_cast<FileLoaderJpegError*>(info->err);
    (*info->err->output_message)(info);
    longjmp(error->jump, 1);
}

// A scan cut short is decoded by libjpeg as grey rows with only a warning,
// whether the file ends (JWRN_JPEG_EOF) or a marker such as the end of image
// comes early (JWRN_HIT_MARKER); an arithmetic-coded scan whose code goes
// wrong, as it does where a few bytes stand for a larger frame, is given up
// for its remaining blocks (JWRN_ARITH_BAD_CODE). The file is damaged, and
// reading stops at that warning. A file of several scans (a progressive one)
// has the coefficients of the whole picture made when decompression starts,
// but each of their rows is cleared and filled only as a scan reaches it:
// stopping where the data runs out keeps a header that claims a huge picture
// over a few bytes from costing more than those bytes decode to. No bound on
// the file's size could do that, as arithmetic coding holds a flat picture
// of 4000 x 3000 pixels in 368 bytes.
static void JpegEmitMessage(j_common_ptr info, int level)
{
    FileLoaderJpegError* error = reinterpret_cast<FileLoaderJpegError*>(info->err);
    error->standardEmit(info, level);
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_ARITH_BAD_CODE))
        longjmp(error->jump, 1);
}

static void JpegInstallErrors(FileLoaderJpegError* error)
{
    jpeg_std_error(&error->pub);
    error->standardEmit = error->pub.emit_message;
    error->pub.error_exit = JpegErrorExit;
    error->pub.emit_message = JpegEmitMessage;
}

// Kept free of objects with destructors: the error handler jumps out of it.
static int JpegStartDecompress(FileLoaderJpegState* state, FILE* file, unsigned char** line)
{
    state->info.err = &state->error.pub;
    JpegInstallErrors(&state->error);
    if (setjmp(state->error.jump))
        return -1;
    jpeg_create_decompress(&state->info);
    state->progress.progress_monitor = JpegProgress;
    state->info.progress = &state->progress;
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
    bool known = (space == JCS_GRAYSCALE && components == 1) || (space == JCS_RGB && components == 3)
                 || (space == JCS_CMYK && components == 4);
    if (!known)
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
    if (setjmp(state->error.jump))
        return -1;
    JSAMPROW row = line;
    return jpeg_read_scanlines(&state->info, &row, 1) == 1 ? 0 : -1;
}

int FileLoader::JpegSetFilenameForLoad(QString fileName, int& width, int& height)
{
    JpegClose();
    width = -1;
    height = -1;
    m_p_JpegFile = OpenImageStream(fileName);
    if (!m_p_JpegFile)
        return -1;
    m_p_Jpeg = new FileLoaderJpegState();
    memset(m_p_Jpeg, 0, sizeof(FileLoaderJpegState));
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
    if (!m_p_Jpeg || !m_p_JpegLine || m_p_Jpeg->failed
        || m_p_Jpeg->info.output_scanline >= m_p_Jpeg->info.output_height)
        return nullptr;
    if (JpegReadRow(m_p_Jpeg, m_p_JpegLine) != 0) {
        m_p_Jpeg->failed = true;
        return nullptr;
    }
    return m_p_JpegLine;
}

void FileLoader::JpegClose()
{
    if (m_p_Jpeg) {
        // Destroying needs no finished decompression and cannot fail.
        jpeg_destroy_decompress(&m_p_Jpeg->info);
        delete m_p_Jpeg;
        m_p_Jpeg = nullptr;
    }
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
            target[x] = MakePixel((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
        }
    }
}

PixelBuffer* FileLoader::LoadFileJpeg(QString fileName)
{
    int width, height;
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
    for (int y = 0; y < height; y++) {
        unsigned char* line = JpegReadLine();
        if (!line) {
            JpegClose();
            return nullptr;
        }
        Pixel* row = FileLoader::RowWords(image.get(), y);
        JpegLineToPixels(line, row, width, 1);
    }
    JpegClose();
    LoadExifData(fileName);
    return image.release();
}

int FileLoader::JpegQuality()
{
    int quality = 97;
    if (g_Application && g_Application->m_p_BaseData)
        g_Application->m_p_BaseData->GetValue("JpegQuality", quality, 50, 99); // the settings slider's range
    return quality;
}

static int JpegCompress(FILE* file, PixelBuffer* image, int quality)
{
    jpeg_compress_struct info;
    FileLoaderJpegError error;
    memset(&info, 0, sizeof(info));
    info.err = &error.pub;
    JpegInstallErrors(&error);
    int width = image->GetWidth();
    int height = image->GetHeight();
    unsigned char* volatile buffer = static_cast<unsigned char*>(malloc((size_t)width * 3 + 3));
    if (!buffer)
        return -1;
    if (setjmp(error.jump)) {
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
    return SaveThroughStream(fileName, image, JpegCompress, JpegQuality());
}
