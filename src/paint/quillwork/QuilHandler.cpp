#include "QuilHandler.h"

#include <QCoreApplication>

#include "ApplicationStorage.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "QuilENGINE2D.h"
#include "QuilKERNEL2D.h"
#include "QuilKernelMemoryData.h"
#include "PlaceLock.h"
#include "StagingName.h"
#include "WholeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Only directories and regular files may come out of the archive.
bool plainTree(const QString& path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode))
        return true;
    if (!S_ISDIR(st.st_mode))
        return false;
    const QStringList entries = QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& e : entries)
        if (!plainTree(path + "/" + e))
            return false;
    return true;
}

bool renameNoReplace(const QString& from, const QString& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    struct stat st;
    if (::lstat(encoded(to).constData(), &st) == 0)
        return false;
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

} // namespace

QuilHandler::QuilHandler()
{
    LoadKernels(g_Application ? g_Application->GetTempDir() : QString());
}

QuilHandler::QuilHandler(const QString& tempDir)
{
    LoadKernels(tempDir);
}

QuilHandler::~QuilHandler()
{
    DeleteArrays();
    for (unsigned int i = 0; i < GetCount(); ++i)
        delete GetIndex(i);
}

void QuilHandler::LoadKernels(const QString& tempDir)
{
    // Without a temporary directory the kernel tree would land in the root directory.
    if (tempDir.isEmpty()) {
        fprintf(stderr, "Kernel filters: no temporary directory, no kernels loaded\n");
        m_qs_LoadFailure = QCoreApplication::translate("QuilHandler", "There is no temporary directory to unpack the kernel filters into.");
        return;
    }
    const QString tree = tempDir + "/.KERNELS";
    struct stat st;
    if (::lstat(encoded(tree).constData(), &st) != 0)
        ExtractKernels(tempDir);
    m_qs_KernelDirectory = tree + "/";
    m_i_KernelDirectoryLength = (unsigned int)m_qs_KernelDirectory.length();
    // Whatever else holds the name (a link, a plain file) is never read.
    if (::lstat(encoded(tree).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        ScanDirectory(m_qs_KernelDirectory);
    else {
        fprintf(stderr, "Kernel filters: %s is not a directory, no kernels loaded\n", encoded(tree).constData());
        m_qs_LoadFailure = QCoreApplication::translate("QuilHandler", "The kernel filters could not be unpacked into %1: the Filter panel offers none "
                                       "in this run.")
                               .arg(tempDir);
    }
    resolveAll();
}

// The archive is unpacked into a fresh private directory beside the tree, checked,
// and moved into place with one rename, so a failed or partial unpack never
// becomes the kernel tree and nothing is written through a planted link.
bool QuilHandler::ExtractKernels(const QString& tempDir)
{
    // Named after this process: the next start removes what a killed unpack left.
    QByteArray pattern = encoded(tempDir + "/" + StagingName::Prefix(StagingName::KernelUnpack) + "XXXXXX");
    // In use until it is removed, whatever a process number says.
    if (!PlaceLock::MakeDirectory(pattern)) {
        fprintf(stderr, "Kernel filters: cannot create a directory in %s\n", encoded(tempDir).constData());
        return false;
    }
    const QString staging = QFile::decodeName(pattern);
    const QString archive = staging + "/kernels.tgz";
    bool ok = false;
    int fd = ::open(encoded(archive).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ok = WriteAll(fd, g_uc_KernelMemoryData, g_ui_KernelMemoryDataLength);
        ok = ::close(fd) == 0 && ok;
    }
    if (ok) {
        QProcess tar;
        tar.start("tar", {"-xzf", QFileInfo(archive).absoluteFilePath(), "-C", staging, "--no-same-owner",
                             "--no-same-permissions"});
        ok = tar.waitForStarted(-1) && tar.waitForFinished(-1) && tar.exitStatus() == QProcess::NormalExit
            && tar.exitCode() == 0;
    }
    ok = ok && plainTree(staging + "/.KERNELS") && renameNoReplace(staging + "/.KERNELS", tempDir + "/.KERNELS");
    if (!ok)
        fprintf(stderr, "Kernel filters: the built-in kernel library could not be unpacked into %s\n",
            encoded(tempDir).constData());
    QDir(staging).removeRecursively();
    PlaceLock::Release(pattern);
    return ok;
}

void QuilHandler::ScanDirectory(const QString& path)
{
    QDir dir(path);
    if (!dir.exists())
        return;
    QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    // By name, character by character, whatever the user's locale.
    std::sort(entries.begin(), entries.end(),
        [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    const QString prefix = path.endsWith('/') ? path : path + "/";
    for (const QFileInfo& e : entries)
        if (e.isDir() && !e.isSymLink() && e.fileName() != "." && e.fileName() != "..")
            ScanDirectory(prefix + e.fileName());
    for (const QFileInfo& e : entries) {
        if (!e.isFile() || e.isSymLink())
            continue;
        const QString full = prefix + e.fileName();
        QuilKERNEL2D* kernel = new QuilKERNEL2D(full, this);
        kernel->load(full);
        m_qsl_KernelNames.append(full.mid(m_i_KernelDirectoryLength));
    }
}

void QuilHandler::ProcessImage(PixelBuffer* image, const QString& name)
{
    if (name.isEmpty() || !image || !image->IsValid())
        return;
    const QString path = m_qs_KernelDirectory + name;
    try {
        if (!ConvertToDsp(image))
            fprintf(stderr, "Kernel filters: not enough memory, the image is unchanged\n");
        else if (StartFilter(path, image))
            ConvertFromDsp(image);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "Kernel filters: not enough memory, the image is unchanged\n");
    }
    DeleteArrays();
    clearCaches();
}

namespace {

// Byte k of a 32-bit pixel in memory holds bits 8 k to 8 k + 7 on this machine.
int byteOfShift(int shift)
{
    return std::endian::native == std::endian::little ? shift / 8 : 3 - shift / 8;
}

// (red << 16) | (green << 8) | blue for sixteen pixels at a time; returns the
// pixels done. An aligned row is written past the cache: the image is far larger
// than the cache, and this spares reading every line before it is overwritten.
// The caller fences the streamed stores before other threads look.
int packPixels(const unsigned char* r, const unsigned char* g, const unsigned char* b, unsigned int* out, int n)
{
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    auto pack = [&](auto store) {
        for (; i + 16 <= n; i += 16) {
            const __m128i vr = _mm_loadu_si128((const __m128i*)(r + i)),
                          vg = _mm_loadu_si128((const __m128i*)(g + i)), vb = _mm_loadu_si128((const __m128i*)(b + i));
            // Words blue | green << 8 and red | 0 << 8, then pixels of one word each.
            const __m128i bgLow = _mm_unpacklo_epi8(vb, vg), bgHigh = _mm_unpackhi_epi8(vb, vg);
            const __m128i rLow = _mm_unpacklo_epi8(vr, zero), rHigh = _mm_unpackhi_epi8(vr, zero);
            store((__m128i*)(out + i), _mm_unpacklo_epi16(bgLow, rLow));
            store((__m128i*)(out + i + 4), _mm_unpackhi_epi16(bgLow, rLow));
            store((__m128i*)(out + i + 8), _mm_unpacklo_epi16(bgHigh, rHigh));
            store((__m128i*)(out + i + 12), _mm_unpackhi_epi16(bgHigh, rHigh));
        }
    };
    if (((uintptr_t)out & 15) == 0)
        pack([](__m128i* at, __m128i v) { _mm_stream_si128(at, v); });
    else
        pack([](__m128i* at, __m128i v) { _mm_storeu_si128(at, v); });
#endif
    return i;
}

} // namespace

bool QuilHandler::ConvertToDsp(PixelBuffer* image)
{
    DeleteArrays();
    image->GetWidthHeight(m_i_Width, m_i_Height);
    const size_t count = (size_t)std::max(m_i_Width, 0) * (size_t)std::max(m_i_Height, 0);
    // Written in full by the evaluator, so not cleared.
    m_p_Result = PixelPlane::AllocPixels(4 * count, false);
    if (!m_p_Result)
        return false;
    if (image->GetDepth() == 32)
        return true; // read in place by the evaluator
    m_p_Source = PixelPlane::AllocPixels(4 * count, false);
    if (!m_p_Source)
        return false;
    unsigned char* r = m_p_Source;
    unsigned char* g = r + count;
    unsigned char* b = g + count;
    const int width = m_i_Width;
    for (int y = 0; y < m_i_Height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t)y * width + x;
            const unsigned int p = image->Get(x, y);
            r[i] = (unsigned char)((p >> 16) & 255);
            g[i] = (unsigned char)((p >> 8) & 255);
            b[i] = (unsigned char)(p & 255);
        }
    return true;
}

bool QuilHandler::StartFilter(const QString& path, PixelBuffer* image)
{
    m_p_KernelRed = resolve(path);
    m_p_KernelGreen = resolve(path);
    m_p_KernelBlue = resolve(path);
    if (!m_p_KernelRed || !m_p_KernelGreen || !m_p_KernelBlue)
        return false;
    // The three channels are independent and resolve to the one kernel, so one
    // evaluator runs them side by side.
    QuilENGINE2D engine(m_p_KernelRed);
    if (!engine.isValid()) {
        fprintf(stderr, "Kernel filters: %s is too large to be evaluated, the image is unchanged\n",
            encoded(path).constData());
        return false;
    }
    const size_t count = (size_t)m_i_Width * (size_t)m_i_Height;
    unsigned char* results[3] = {m_p_Result, m_p_Result + count, m_p_Result + 2 * count};
    if (image->GetDepth() == 32) {
        const unsigned char* pixels = image->GetPixelAddress(0, 0);
        if (!pixels)
            return true; // no pixels, nothing to filter
        const unsigned char* sources[3] = {
            pixels + byteOfShift(16), pixels + byteOfShift(8), pixels + byteOfShift(0)};
        return engine.run(sources, results, 3, m_i_Width, m_i_Height, 4);
    }
    const unsigned char* sources[3] = {m_p_Source, m_p_Source + count, m_p_Source + 2 * count};
    return engine.run(sources, results, 3, m_i_Width, m_i_Height);
}

void QuilHandler::ConvertFromDsp(PixelBuffer* image)
{
    const size_t count = (size_t)m_i_Width * (size_t)m_i_Height;
    const unsigned char* r = m_p_Result;
    const unsigned char* g = r + count;
    const unsigned char* b = g + count;
    const int width = m_i_Width;
    // Without an active safety mask every pixel is written, straight into the row.
    const bool words = image->GetDepth() == 32
        && !(image->GetSafetyMaskActive() && image->GetSafetyMask());
    // Workers touch only the pixel words, never the buffer object itself.
    unsigned int* pixels = words ? (unsigned int*)image->GetPixelAddress(0, 0) : nullptr;
    auto rows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            unsigned int* row = words ? pixels + (size_t)y * width : nullptr;
            const size_t at = (size_t)y * width;
            const int done = row ? packPixels(r + at, g + at, b + at, row, width) : 0;
            for (int x = done; x < width; ++x) {
                const size_t i = (size_t)y * width + x;
                const unsigned int p = ((unsigned int)r[i] << 16) | ((unsigned int)g[i] << 8) | b[i];
                if (row)
                    row[x] = p;
                else
                    image->Set(x, y, p);
            }
        }
#ifdef __SSE2__
        _mm_sfence();
#endif
    };
    // Rows of 32-bit pixels are separate words; narrower depths pack pixels that rows may share.
    // The rows only copy finished results into the image and cannot throw.
    if (image->GetDepth() == 32)
        PixelPlane::ForBands(m_i_Height, PixelPlane::WorkerCount((size_t)width * m_i_Height), 1, rows);
    else
        rows(0, m_i_Height);
}

void QuilHandler::DeleteArrays()
{
    PixelPlane::FreePixels(m_p_Source);
    PixelPlane::FreePixels(m_p_Result);
    m_p_Source = m_p_Result = nullptr;
}
