// Small hostile image files (every file in fuzz/regressions of the image
// readers: headers declaring huge pictures over a few hundred bytes, found by
// fuzzing or written by fuzz/tools/HostileImages.py), and real pictures made
// here, opened as the program opens them: a main window of the program loads
// the file as the command line and the Load dialog have it load
// (MainFrame::LoadImage: the reader, the window's view and its first undo
// state), and the thumbnail road of the Load dialog's preview,
// GetIconforFile. Each runs in a child process of its own that has made a
// main window; the file opens in a second window, which is closed
// afterwards while the first stays. The child's peak resident memory
// (wait4's ru_maxrss) is reported beside that of the road's baseline, a
// child that does the same without a file (the rows "(no file)"):
//   peak_MB    the child's peak
//   window_MB  the peak of the baseline's child
//   over_MB    the difference: what opening the file cost
// and what the child still holds once the picture is gone and the program
// has been idle (until it keeps no freed picture blocks, at most 5 s, idle_s),
// beside what it held with its first window before the file:
//   closed_MB   the open road: after the second window was closed
//   dropped_MB  the thumbnail road: after the thumbnail was dropped
// The time is that of the call alone, measured in the child: the time to
// refuse or to open. Beside it, measured in the child too:
//   shown_ms      the open road: from the call until the window has shown
//                 the picture
//   minor_faults, major_faults  the child's page faults (getrusage) over the
//                 call, for the open road until the picture is shown: a
//                 fresh page costs a fault, and where the system maps pages
//                 one by one (virtual machines) faults are much of an open
// The label says how the load ended. For the open road,
// OpenCV's imread (bench/imread_opencv.py) and vips ("vips avg", which reads
// every pixel) open the same file, each in its own process:
//   opencv_over_MB, vips_over_MB  their peak beside their own empty run
//                                 (python with OpenCV loaded; vips on an
//                                 8 x 8 picture)
//   opencv_ms, vips_ms            imread's own time; vips's whole run
// and, for the real pictures, file_MB: the size of the file.
// A child beyond TESSEL_BENCH_MEMORY_CAP_MB resident (6144 by default: the
// machine is shared) or running two minutes is ended, and the label says so.
// Child output goes to /dev/null unless TESSEL_BENCH_VERBOSE is set.
// For runs of two builds on the same files (bench/side_by_side.py):
//   TESSEL_BENCH_PICTURES  a directory where the real pictures are kept:
//                          each is made there once, if it is missing
//   TESSEL_BENCH_TREE      the source tree whose fuzz/regressions and kept
//                          pages are opened (by default the one built)
//   TESSEL_BENCH_OPEN_ONLY set: only the opening is measured; neither the
//                          peers nor what the program holds afterwards
#include "BenchWindow.h"
#include "FileLoader.h"
#include "FileLoaderOptions.h"
#include "ImageFrame.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

const double MB = 1 << 20;
const double TimeoutSeconds = 120;

double MemoryCapMB()
{
    const QByteArray cap = qgetenv("TESSEL_BENCH_MEMORY_CAP_MB");
    return cap.isEmpty() ? 6144 : cap.toDouble();
}

// --- Children ---------------------------------------------------------------

// How a child ended, its peak and what it wrote to its pipe.
struct Measure
{
    bool ended = false; // exited by itself, with status 0
    std::string stopped; // otherwise why: ended at the cap, timed out, crashed
    double peakMB = 0;
    double wallSeconds = 0;
    std::string output;
};

long ResidentKilobytes(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/status", (int)pid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof(line), f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

// Waits for the child, reading its pipe and ending it beyond the cap or the
// time; a millisecond between looks, so that even memory growing by
// gigabytes a second passes the cap by little.
Measure Watch(pid_t pid, int fd)
{
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const double cap = MemoryCapMB();
    bool killed = false;
    char buffer[4096];
    for (;;) {
        ssize_t n;
        while ((n = read(fd, buffer, sizeof(buffer))) > 0)
            m.output.append(buffer, (size_t)n);
        int status = 0;
        struct rusage usage;
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        m.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done == pid) {
            m.peakMB = usage.ru_maxrss * 1024.0 / MB;
            if (!killed) {
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    m.ended = true;
                else if (WIFSIGNALED(status))
                    m.stopped = "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
                else
                    m.stopped = "failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
            }
            break;
        }
        if (!killed) {
            if (ResidentKilobytes(pid) * 1024.0 / MB > cap) {
                m.stopped = "ended at the cap of " + std::to_string((int)cap) + " MB";
                killed = kill(pid, SIGKILL) == 0;
            } else if (m.wallSeconds > TimeoutSeconds) {
                m.stopped = "ended after " + std::to_string((int)TimeoutSeconds) + " s";
                killed = kill(pid, SIGKILL) == 0;
            }
        }
        usleep(1000);
    }
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        m.output.append(buffer, (size_t)n);
    close(fd);
    return m;
}

bool OpenOnly()
{
    return !qEnvironmentVariableIsEmpty("TESSEL_BENCH_OPEN_ONLY");
}

bool Verbose()
{
    return !qEnvironmentVariableIsEmpty("TESSEL_BENCH_VERBOSE");
}

void Quieten()
{
    if (Verbose())
        return;
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
}

// Runs work in a forked child; what it returns is written to the pipe. The
// benchmark process itself never makes the application, so each child starts
// as lean as the one before.
Measure InChild(const std::function<std::string()>& work)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return Measure{false, "no pipe", 0, 0, {}};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Quieten();
        const std::string result = work();
        const ssize_t written = write(fds[1], result.data(), result.size());
        _exit(written == (ssize_t)result.size() ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return Measure{false, "no fork", 0, 0, {}};
    }
    return Watch(pid, fds[0]);
}

// Runs a program; its standard output is the output.
Measure Program(const std::vector<std::string>& arguments)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return Measure{false, "no pipe", 0, 0, {}};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        Quieten();
        dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return Measure{false, "no fork", 0, 0, {}};
    }
    return Watch(pid, fds[0]);
}

// --- Ours -----------------------------------------------------------------

enum Road { Open, Thumbnail };

// What a child of ours reports.
struct Outcome
{
    double seconds = 0;
    bool opened = false; // a window showing the picture; a thumbnail made
    int width = 0, height = 0;
    char reason[120] = {}; // why the file did not open, as the window says it
    double heldMB = 0;     // resident once the picture was gone and the program idle, beyond the empty window
    double idleSeconds = 0;
    double shownSeconds = 0; // the open road: until the picture was on the screen
    long minorFaults = 0, majorFaults = 0;
};

double OwnResidentMB()
{
    return ResidentKilobytes(getpid()) * 1024.0 / MB;
}

// Runs the event loop as an idle program does, until no freed picture
// block is kept any more or five seconds have passed; gives the time.
double IdleProgram()
{
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    do {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (PixelPlane::KeptPixelBytes() > 0 && seconds < 5);
    return seconds;
}

// The text after "could not be loaded: " of the message the window shows.
void TakeReason(QWidget* window, Outcome& outcome)
{
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
        const QString text = box->text();
        const int at = text.indexOf(": ");
        const QByteArray reason = (at < 0 ? text : text.mid(at + 2)).toUtf8();
        std::snprintf(outcome.reason, sizeof(outcome.reason), "%s", reason.constData());
    }
}

// The child's page faults since before, threads included.
void CountFaults(const struct rusage& before, Outcome& outcome)
{
    struct rusage now;
    getrusage(RUSAGE_SELF, &now);
    outcome.minorFaults = now.ru_minflt - before.ru_minflt;
    outcome.majorFaults = now.ru_majflt - before.ru_majflt;
}

// Opens the file in a window of the program over a scratch home, on the
// (offscreen) screen; without a file, the road's baseline: the window alone
// (for a thumbnail), or a second window made, shown and closed (to open).
std::string OpenInWindow(const QString& path, Road road)
{
    Outcome outcome;
    BenchWindow window;
    window.Show();
    IdleProgram();
    const double before = OwnResidentMB();
    struct rusage usageBefore;
    getrusage(RUSAGE_SELF, &usageBefore);
    const auto start = std::chrono::steady_clock::now();
    if (road == Open) {
        // A second window, made and loaded as the command line does, and
        // closed as the user closes it while the first stays.
        MainFrame* second = new MainFrame(nullptr, Application(), window.frame);
        window.frame->AddMainFrame(second);
        outcome.opened = !path.isEmpty() && second->LoadImage(path) == 0;
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        second->resize(1200, 900);
        second->show();
        QApplication::processEvents(); // the picture on the screen
        outcome.shownSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CountFaults(usageBefore, outcome);
        if (outcome.opened) {
            const PixelBuffer* image = second->GetImageFrame()->GetActualPixelBuffer();
            outcome.width = image->GetWidth();
            outcome.height = image->GetHeight();
        } else if (!path.isEmpty()) {
            TakeReason(second, outcome);
        }
        window.frame->CloseMainFrame(second);
    } else {
        FileLoader loader(window.window);
        std::unique_ptr<PixelBuffer> image(path.isEmpty() ? nullptr : loader.GetIconforFile(path));
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CountFaults(usageBefore, outcome);
        outcome.opened = image != nullptr;
        if (image) {
            outcome.width = image->GetWidth();
            outcome.height = image->GetHeight();
        }
    }
    if (!OpenOnly()) {
        outcome.idleSeconds = IdleProgram();
        outcome.heldMB = OwnResidentMB() - before;
    }
    return std::string(reinterpret_cast<const char*>(&outcome), sizeof(outcome));
}

// The peak of the road's baseline.
double EmptyWindowMB(Road road)
{
    static const double open = InChild([] { return OpenInWindow(QString(), Open); }).peakMB;
    static const double thumbnail = InChild([] { return OpenInWindow(QString(), Thumbnail); }).peakMB;
    return road == Open ? open : thumbnail;
}

// --- Peers ----------------------------------------------------------------

struct PeerRun
{
    double peakMB = 0, ms = 0;
    std::string outcome;
};

PeerRun OpenCv(const QString& path)
{
    std::vector<std::string> arguments{"/usr/bin/python3", std::string(TESSEL_BENCH_DIR) + "/imread_opencv.py"};
    if (!path.isEmpty())
        arguments.push_back(QFile::encodeName(path).toStdString());
    const Measure m = Program(arguments);
    PeerRun run{m.peakMB, 0, m.stopped};
    char word[32] = "", size[32] = "";
    double seconds = 0;
    const std::string& out = m.output;
    if (m.ended && std::sscanf(out.c_str(), "%31s %31s %lf", word, size, &seconds) == 3)
        run.outcome = std::string(word) + " " + size;
    else if (m.ended && std::sscanf(out.c_str(), "%31s %lf", word, &seconds) == 2)
        run.outcome = word;
    else if (run.outcome.empty())
        run.outcome = "no answer (python3-opencv missing?)";
    run.ms = seconds * 1000;
    return run;
}

PeerRun Vips(const QString& path)
{
    const Measure m = Program({"/usr/bin/vips", "avg", QFile::encodeName(path).toStdString()});
    PeerRun run{m.peakMB, m.wallSeconds * 1000, m.stopped};
    if (m.ended)
        run.outcome = "read";
    else if (run.outcome.rfind("failed", 0) == 0)
        run.outcome = "refused";
    return run;
}

// --- Real pictures ----------------------------------------------------------

// Photo-like samples: gradients with a little seeded noise, as BenchPhoto's.
void PhotoRgb(int x, int y, int width, int height, int rgb[3])
{
    const unsigned noise = (unsigned)(x * 7919 + y * 104729) * 2654435761u;
    rgb[0] = (int)(((long long)x * 255 / (width - 1) + (noise >> 29)) & 0xFF);
    rgb[1] = (int)(((long long)y * 255 / (height - 1) + ((noise >> 20) & 7)) & 0xFF);
    rgb[2] = (int)((((x / 7 + y / 5) & 0xFF) + ((noise >> 12) & 7)) & 0xFF);
}

// A smooth gradient over the whole picture.
void GradientRgb(int x, int y, int width, int height, int rgb[3])
{
    rgb[0] = (int)((long long)x * 255 / (width - 1));
    rgb[1] = (int)((long long)y * 255 / (height - 1));
    rgb[2] = (int)(255 - (long long)(x + y) * 255 / (width + height - 2));
}

// One grey-ish colour: a scan of a blank page, a flat background.
void FlatRgb(int, int, int, int, int rgb[3])
{
    rgb[0] = 182, rgb[1] = 184, rgb[2] = 188;
}

using Colour = void (*)(int, int, int, int, int[3]);

// One row of samples: 1 (grey), 3 (RGB) or 4 (CMYK) channels of 8 or 16 bits.
void Row(Colour colour, int y, int width, int height, int channels, int bits, unsigned char* out)
{
    for (int x = 0; x < width; x++) {
        int rgb[3];
        colour(x, y, width, height, rgb);
        int v[4];
        if (channels == 1) {
            v[0] = (rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8;
        } else if (channels == 3) {
            v[0] = rgb[0], v[1] = rgb[1], v[2] = rgb[2];
        } else {
            const int k = 255 - std::max({rgb[0], rgb[1], rgb[2]});
            v[3] = k / 2;
            for (int c = 0; c < 3; c++)
                v[c] = 255 - rgb[c] - v[3];
        }
        for (int c = 0; c < channels; c++) {
            if (bits == 8) {
                out[(size_t)x * channels + c] = (unsigned char)v[c];
            } else {
                // The low byte varies too, as in a scan.
                const uint16_t s = (uint16_t)std::clamp(v[c] * 257 + ((x * 31 + y * 17 + c) & 0xFF) - 128, 0, 65535);
                std::memcpy(out + ((size_t)x * channels + c) * 2, &s, 2);
            }
        }
    }
}

bool WriteJpeg(const QString& path, int width, int height, int channels, bool progressive, Colour colour,
               bool arithmetic = false)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = (JDIMENSION)width;
    info.image_height = (JDIMENSION)height;
    info.input_components = channels;
    info.in_color_space = channels == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.arith_code = arithmetic;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row((size_t)width * channels);
    for (int y = 0; y < height; y++) {
        Row(colour, y, width, height, channels, 8, row.data());
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(f) == 0;
}

// 8-bit RGB, as the program reads PNG; libpng's default filters and level.
bool WritePng(const QString& path, int width, int height, Colour colour)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    std::vector<unsigned char> row((size_t)width * 3);
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; y++) {
            Row(colour, y, width, height, 3, 8, row.data());
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}

struct TiffForm
{
    int channels, bits;
    uint16_t photometric, compression;
    int tile; // 0: strips of 16 rows
};

bool WriteTiff(const QString& path, int width, int height, TiffForm form, Colour colour)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)form.channels);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)form.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, form.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, (uint16_t)PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, form.compression);
    if (form.compression == COMPRESSION_LZW || form.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, (uint16_t)PREDICTOR_HORIZONTAL);
    if (form.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tif, TIFFTAG_INKSET, (uint16_t)INKSET_CMYK);
    if (form.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        // RGB rows in, YCbCr of libtiff's default subsampling (2 x 2) stored.
        if (form.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    const size_t rowBytes = (size_t)width * form.channels * form.bits / 8;
    bool ok = true;
    if (form.tile == 0) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)16);
        std::vector<unsigned char> row(rowBytes);
        for (int y = 0; y < height && ok; y++) {
            Row(colour, y, width, height, form.channels, form.bits, row.data());
            ok = TIFFWriteScanline(tif, row.data(), (uint32_t)y, 0) >= 0;
        }
    } else {
        const int t = form.tile;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, (uint32_t)t);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, (uint32_t)t);
        const size_t pixelBytes = (size_t)form.channels * form.bits / 8;
        std::vector<unsigned char> band(rowBytes * t), tile((size_t)t * t * pixelBytes);
        for (int y0 = 0; y0 < height && ok; y0 += t) {
            std::fill(band.begin(), band.end(), 0);
            for (int y = y0; y < std::min(height, y0 + t); y++)
                Row(colour, y, width, height, form.channels, form.bits, &band[(size_t)(y - y0) * rowBytes]);
            for (int x0 = 0; x0 < width && ok; x0 += t) {
                std::fill(tile.begin(), tile.end(), 0);
                const size_t n = (size_t)std::min(t, width - x0) * pixelBytes;
                for (int r = 0; r < t; r++)
                    std::memcpy(&tile[(size_t)r * t * pixelBytes], &band[(size_t)r * rowBytes + x0 * pixelBytes], n);
                ok = TIFFWriteTile(tif, tile.data(), (uint32_t)x0, (uint32_t)y0, 0, 0) >= 0;
            }
        }
    }
    TIFFClose(tif);
    return ok;
}

struct RealPicture
{
    const char* name;
    std::function<bool(const QString&)> make;
};

const std::vector<RealPicture>& RealPictures()
{
    static const std::vector<RealPicture> pictures = {
        {"photo-12MP-baseline.jpg", [](const QString& p) { return WriteJpeg(p, 4000, 3000, 3, false, PhotoRgb); }},
        {"photo-12MP-rgb-8bit.png", [](const QString& p) { return WritePng(p, 4000, 3000, PhotoRgb); }},
        {"photo-ycbcr-jpeg-strips.tif",
         [](const QString& p) {
             return WriteTiff(p, 4000, 3000, {3, 8, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 0}, PhotoRgb);
         }},
        {"flat-16000x16000-baseline.jpg",
         [](const QString& p) { return WriteJpeg(p, 16000, 16000, 3, false, FlatRgb); }},
        {"photo-24MP-progressive.jpg",
         [](const QString& p) { return WriteJpeg(p, 6000, 4000, 3, true, PhotoRgb); }},
        // Rare, but the one kind whose scans are followed before decoding.
        {"photo-12MP-arithmetic-progressive.jpg",
         [](const QString& p) { return WriteJpeg(p, 4000, 3000, 3, true, PhotoRgb, true); }},
        {"photo-cmyk-8bit.jpg", [](const QString& p) { return WriteJpeg(p, 4000, 3000, 4, false, PhotoRgb); }},
        {"photo-cmyk-8bit.tif",
         [](const QString& p) {
             return WriteTiff(p, 4000, 3000, {4, 8, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, 0}, PhotoRgb);
         }},
        {"photo-cmyk-16bit.tif",
         [](const QString& p) {
             return WriteTiff(p, 4000, 3000, {4, 16, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, 0}, PhotoRgb);
         }},
        {"photo-rgb-16bit.tif",
         [](const QString& p) {
             return WriteTiff(p, 4000, 3000, {3, 16, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0}, PhotoRgb);
         }},
        {"photo-grey-16bit.tif",
         [](const QString& p) {
             return WriteTiff(p, 4000, 3000, {1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0}, PhotoRgb);
         }},
        {"photo-rgb-tiled.tif",
         [](const QString& p) {
             return WriteTiff(p, 4000, 3000, {3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 256}, PhotoRgb);
         }},
        {"photo-rgb-lzw.tif",
         [](const QString& p) {
             return WriteTiff(p, 4000, 3000, {3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0}, PhotoRgb);
         }},
        {"gradient-16384x16384-lzw.tif",
         [](const QString& p) {
             return WriteTiff(p, 16384, 16384, {3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0}, GradientRgb);
         }},
        {"gradient-16384x16384-progressive.jpg",
         [](const QString& p) { return WriteJpeg(p, 16384, 16384, 3, true, GradientRgb); }},
    };
    return pictures;
}

// The real pictures, made once, each in a child of its own (the progressive
// JPEG at the size cap holds all its coefficients while it is written), in a
// temporary directory or in TESSEL_BENCH_PICTURES, where one made before is
// kept. Empty when they could not be made.
QString RealPictureDirectory()
{
    static QTemporaryDir temporary;
    static const QString kept = qEnvironmentVariable("TESSEL_BENCH_PICTURES");
    static const QString path = kept.isEmpty() ? temporary.path() : kept;
    static const bool made = [] {
        if (kept.isEmpty() ? !temporary.isValid() : !QDir().mkpath(kept))
            return false;
        std::fprintf(stderr, "Making the real pictures in %s...\n", path.toLocal8Bit().constData());
        for (const RealPicture& p : RealPictures()) {
            const QString file = path + "/" + p.name;
            if (QFile::exists(file))
                continue;
            // Under another name until whole: a run stopped halfway leaves no
            // picture that a later one would take as made.
            const Measure m = InChild([&] {
                const QString part = file + ".part";
                const bool whole = p.make(part) && QFile::rename(part, file);
                return std::string(whole ? "made" : "not written");
            });
            if (m.output != "made") {
                std::fprintf(stderr, "%s was not made: %s%s\n", p.name, m.output.c_str(), m.stopped.c_str());
                return false;
            }
        }
        return true;
    }();
    return made ? path : QString();
}

// The empty run of vips: an 8 x 8 picture.
QString SmallPicture()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath("small.tif");
    static const bool made =
        WriteTiff(path, 8, 8, {3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0}, PhotoRgb);
    return made ? path : QString();
}

// --- The benchmarks -----------------------------------------------------------

QString SourceTree()
{
    const QString tree = qEnvironmentVariable("TESSEL_BENCH_TREE");
    return tree.isEmpty() ? QString(TESSEL_BENCH_DIR) + "/.." : tree;
}

// The regression inputs of the image readers' fuzz targets, each file once
// (the JPEG thumbnail target shares most of the JPEG reader's): what lands
// there shows up here without a change.
std::vector<std::string> HostileFiles()
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QFile::encodeName(SourceTree()).toStdString()) / "fuzz" / "regressions";
    std::vector<std::string> files, names;
    for (const char* target : {"TiffFuzz", "JpegFuzz", "JpegThumbnailFuzz", "PngFuzz", "GifFuzz", "BmpFuzz"}) {
        std::error_code error;
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(root / target, error))
            if (entry.is_regular_file(error))
                found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        for (const std::string& name : found)
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
                files.push_back((root / target / name).string());
            }
    }
    return files;
}

// Without a path, the road's baseline.
void OpenFile(benchmark::State& state, const QString& path, Road road, bool real)
{
    if ((real && path.isEmpty()) || (!path.isEmpty() && !QFile::exists(path))) {
        state.SkipWithError("the file is missing");
        return;
    }
    const double window = EmptyWindowMB(road);
    Measure m;
    Outcome outcome;
    for (auto _ : state) {
        m = InChild([&] { return OpenInWindow(path, road); });
        if (m.ended && m.output.size() == sizeof(Outcome))
            std::memcpy(&outcome, m.output.data(), sizeof(Outcome));
        state.SetIterationTime(m.ended ? outcome.seconds : m.wallSeconds);
    }
    state.counters["peak_MB"] = m.peakMB;
    state.counters["window_MB"] = window;
    state.counters["over_MB"] = m.peakMB - window;
    if (real)
        state.counters["file_MB"] = double(QFileInfo(path).size()) / MB;
    if (m.ended) {
        if (!OpenOnly()) {
            state.counters[road == Open ? "closed_MB" : "dropped_MB"] = outcome.heldMB;
            state.counters["idle_s"] = outcome.idleSeconds;
        }
        if (road == Open)
            state.counters["shown_ms"] = outcome.shownSeconds * 1000;
        state.counters["minor_faults"] = double(outcome.minorFaults);
        state.counters["major_faults"] = double(outcome.majorFaults);
    }
    std::string label;
    if (!m.ended)
        label = "ours: " + m.stopped;
    else if (path.isEmpty())
        label = road == Open ? "a second window, no file" : "the window alone, no file";
    else if (outcome.opened)
        label = std::string("ours: ") + (road == Open ? "opened " : "thumbnail ") + std::to_string(outcome.width)
                + "x" + std::to_string(outcome.height);
    else if (road == Open)
        label = std::string("ours: refused: ") + outcome.reason;
    else
        label = "ours: no thumbnail";
    if (road == Open && !path.isEmpty() && !OpenOnly()) {
        static const double opencvEmpty = OpenCv(QString()).peakMB;
        static const double vipsEmpty = SmallPicture().isEmpty() ? 0 : Vips(SmallPicture()).peakMB;
        const PeerRun opencv = OpenCv(path), vips = Vips(path);
        state.counters["opencv_over_MB"] = opencv.peakMB - opencvEmpty;
        state.counters["opencv_ms"] = opencv.ms;
        state.counters["vips_over_MB"] = vips.peakMB - vipsEmpty;
        state.counters["vips_ms"] = vips.ms;
        label += "; opencv: " + opencv.outcome + "; vips: " + vips.outcome;
    }
    state.SetLabel(label);
}

// Real pages kept with the tests: blank fax pages in one G4 or JBIG strip,
// which decode to thousands of times their size; a fax page in strips; a
// JPEG TIFF whose writer padded two bytes before each scan.
const char* const k_KeptPages[] = {
    "g4-a3-600dpi-im.tif",
    "g4-a4-1200dpi-tiffcp.tif",
    "jbig-a3-600dpi-pbmtojbg.tif",
    "g4-page-strips-of-7-tiffcp.tif",
    "jpeg-ycbcr-strips-padded-before-scan.tif",
};

QString KeptPath(const char* name)
{
    return SourceTree() + "/tests/image/data/tiff/" + name;
}

// Registered in this order: the two baselines, each hostile file opened,
// their thumbnails, then the kept pages and the real pictures the same two ways.
[[maybe_unused]] const bool k_Registered = [] {
    for (Road road : {Open, Thumbnail})
        benchmark::RegisterBenchmark(road == Open ? "HostileImage/open/(no file)" : "HostileImage/thumbnail/(no file)",
                                     [road](benchmark::State& s) { OpenFile(s, QString(), road, false); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (Road road : {Open, Thumbnail})
        for (const std::string& file : HostileFiles()) {
            // The program makes no thumbnails of BMP files.
            if (road == Thumbnail && file.ends_with(".bmp"))
                continue;
            const std::string title = std::string("HostileImage/") + (road == Open ? "open/" : "thumbnail/")
                                      + std::filesystem::path(file).filename().string();
            const QString path = QString::fromStdString(file);
            benchmark::RegisterBenchmark(title.c_str(),
                                         [path, road](benchmark::State& s) { OpenFile(s, path, road, false); })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    for (Road road : {Open, Thumbnail})
        for (const char* name : k_KeptPages) {
            const std::string title = std::string("HostileImage/real/") + (road == Open ? "open/" : "thumbnail/") + name;
            benchmark::RegisterBenchmark(title.c_str(),
                                         [name, road](benchmark::State& s) { OpenFile(s, KeptPath(name), road, true); })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    for (Road road : {Open, Thumbnail})
        for (const RealPicture& picture : RealPictures()) {
            const std::string title =
                std::string("HostileImage/real/") + (road == Open ? "open/" : "thumbnail/") + picture.name;
            const char* name = picture.name;
            benchmark::RegisterBenchmark(title.c_str(),
                                         [name, road](benchmark::State& s) {
                                             const QString dir = RealPictureDirectory();
                                             OpenFile(s, dir.isEmpty() ? QString() : dir + "/" + name, road, true);
                                         })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

} // namespace
