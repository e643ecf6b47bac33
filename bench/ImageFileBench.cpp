// Reading and writing a 4000 x 3000 photo-like image as JPEG, PNG and TIFF,
// each beside the codec library's own tool on the same file (djpeg, cjpeg,
// tiffcp) or, for PNG, a plain libpng loop with its default settings and
// OpenCV's default save (bench/png_opencv.py, run from here). PNG is also
// saved from a screenshot-like image of flat areas and small text, and from
// photos of 1, 4, 12 and 48 megapixels beside OpenCV at each size, and from
// a photo, an enlarged photo, a gradient, a drawing and a screenshot, each
// beside OpenCV on all workers and on one worker pinned to one processor
// (PngSave/...; see there). Each peer
// reports the ratio ours / peer as the counter "ratio"; the PNG writers
// report the size of their file as "bytes". Every writer, ours and the peers,
// writes to a path removed just before, so none pays for replacing a file
// (replacing through a rename makes the file system write the data out),
// except JpegWrite/over and PngWrite/over: ours saving over the file its
// last save wrote, as a user saving again does, which syncs the new file
// before it takes the name (beside ours/ under a new name, unsynced).
#include "BenchPhoto.h"
#include "FileLoader.h"
#include "PixelBuffer.h"
#include "PixelRow.h"
#include "WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <png.h>
#include <sched.h>
#include <time.h>

namespace {

const int Width = 4000;
const int Height = 3000;

// Smooth gradients with fine texture, compressing roughly like a photograph.
Pixel PhotoPixel(int x, int y)
{
    unsigned int noise = (unsigned int)(x * 7919 + y * 104729) * 2654435761u;
    int r = (x * 255 / 3999 + (int)(noise >> 29)) & 0xFF;
    int g = (y * 255 / 2999 + (int)((noise >> 20) & 7)) & 0xFF;
    int b = (((x / 7 + y / 5) & 0xFF) + (int)((noise >> 12) & 7)) & 0xFF;
    return MakePixel(r, g, b);
}

// Windows, rules and rows of small glyphs in a few flat colours.
Pixel ScreenPixel(int x, int y)
{
    static const Pixel colours[5] = {0xF0F0F0, 0x2B5797, 0xFFFFFF, 0xDDDDDD, 0x333333};
    Pixel c = colours[(x / 400 + y / 300) % 5];
    unsigned int noise = (unsigned int)(x * 7919 + y * 104729) * 2654435761u;
    if (y % 20 < 12 && x % 9 < 6 && (noise >> 27 & 1) && (x / 400) % 2 == 0)
        c = 0x101010;
    if (x % 400 < 2 || y % 300 < 2)
        c = 0x888888;
    return c;
}

std::vector<unsigned char> RgbBytes(PixelBuffer* image)
{
    const int w = image->GetWidth(), h = image->GetHeight();
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        PixelRow::ToRgb(static_cast<Pixel*>(static_cast<void*>(image->GetPixelAddress(0, y))), &rgb[(size_t)y * w * 3],
                        w);
    return rgb;
}

struct Files
{
    QTemporaryDir dir;
    std::unique_ptr<PixelBuffer> image, screen;
    std::vector<unsigned char> rgb;
    QString Path(const char* name) const { return dir.path() + "/" + name; }

    Files()
    {
        image.reset(new PixelBuffer(Width, Height, 32, true, true, true));
        for (int y = 0; y < Height; y++)
            for (int x = 0; x < Width; x++)
                image->SetRaw(x, y, PhotoPixel(x, y));
        FileLoader loader(nullptr);
        loader.SaveFileJpeg(Path("photo.jpg"), image.get());
        loader.SaveFilePng(Path("photo.png"), image.get());
        loader.SaveFileTiff(Path("photo.tif"), image.get());
        // The same pixels as a PPM, the input cjpeg takes.
        rgb = RgbBytes(image.get());
        FILE* ppm = fopen(QFile::encodeName(Path("photo.ppm")).constData(), "wb");
        fprintf(ppm, "P6\n%d %d\n255\n", Width, Height);
        fwrite(rgb.data(), 1, rgb.size(), ppm);
        fclose(ppm);
        screen.reset(new PixelBuffer(Width, Height, 32, true, true, true));
        for (int y = 0; y < Height; y++)
            for (int x = 0; x < Width; x++)
                screen->SetRaw(x, y, ScreenPixel(x, y));
        // Raw R, G, B bytes for the OpenCV peer.
        for (auto [buffer, name] : {std::pair{image.get(), "photo.rgb"}, std::pair{screen.get(), "screen.rgb"}}) {
            std::vector<unsigned char> bytes = RgbBytes(buffer);
            FILE* raw = fopen(QFile::encodeName(Path(name)).constData(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), raw);
            fclose(raw);
        }
    }
};

Files& Shared()
{
    static Files files;
    return files;
}

std::map<std::string, double> s_Ours, s_OursBest, s_OursBytes;

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process, all its threads.
double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

template <typename Work>
void Timed(benchmark::State& state, const std::string& name, Work work, double (*clock)() = WallSeconds)
{
    double total = 0, best = 0;
    for (auto _ : state) {
        const double start = clock();
        work();
        double seconds = clock() - start;
        state.SetIterationTime(seconds);
        total += seconds;
        best = best == 0 ? seconds : std::min(best, seconds);
    }
    double mean = total / (double)state.iterations();
    if (name.rfind("ours:", 0) == 0) {
        s_Ours[name.substr(5)] = mean;
        s_OursBest[name.substr(5)] = best;
    } else if (s_Ours.count(name)) {
        state.counters["ratio"] = s_Ours[name] / mean;
    }
}

void RunTool(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        state.SkipWithError((program + " not installed").toStdString().c_str());
        return;
    }
    QProcess tool;
    tool.start(path, arguments);
    tool.waitForFinished(-1);
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        state.SkipWithError((program + " failed").toStdString().c_str());
}

FileLoader s_Loader(nullptr);


// What libpng itself needs for the same file: rows into one buffer.
void LibpngRead(const QString& path)
{
    FILE* file = fopen(QFile::encodeName(path).constData(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    std::vector<unsigned char> row(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); y++)
        png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
}

void LibpngWrite(const QString& path, const std::vector<unsigned char>& rgb)
{
    FILE* file = fopen(QFile::encodeName(path).constData(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < Height; y++)
        png_write_row(png, const_cast<unsigned char*>(rgb.data()) + (size_t)y * Width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

// Photos of 1, 4, 12 and 48 megapixels for PNG saves at every size, each
// beside OpenCV on the same pixels: the cost should follow the pixels.
struct SizedPhoto
{
    int mp, w, h;
};
const SizedPhoto s_Sizes[] = {{1, 1152, 864}, {4, 2304, 1728}, {12, 4000, 3000}, {48, 8000, 6000}};

// The photo of the size asked for, and its R, G, B bytes in sized.rgb for
// the peer; one size is held at a time.
PixelBuffer* SizedPhotoImage(const SizedPhoto& size)
{
    static std::unique_ptr<PixelBuffer> image;
    if (!image || image->GetWidth() != size.w || image->GetHeight() != size.h) {
        image.reset(BenchPhoto(size.w, size.h));
        std::vector<unsigned char> rgb = RgbBytes(image.get());
        FILE* raw = fopen(QFile::encodeName(Shared().Path("sized.rgb")).constData(), "wb");
        fwrite(rgb.data(), 1, rgb.size(), raw);
        fclose(raw);
    }
    return image.get();
}

// Each entry: the benchmark's name, the key pairing ours with its peer
// ("ours:" marks ours), and the work of one iteration.
struct Entry
{
    const char* name;
    const char* key;
    std::function<void(benchmark::State&, Files&)> work;
};

const Entry s_Entries[] = {
    {"JpegRead/ours", "ours:jpeg read", [](benchmark::State&, Files& f) { delete s_Loader.LoadFileJpeg(f.Path("photo.jpg")); }},
    {"JpegRead/djpeg", "jpeg read",
     [](benchmark::State& s, Files& f) { RunTool(s, "djpeg", {"-outfile", f.Path("out.ppm"), f.Path("photo.jpg")}); }},
    {"JpegWrite/ours", "ours:jpeg write",
     [](benchmark::State&, Files& f) {
         QFile::remove(f.Path("out.jpg"));
         s_Loader.SaveFileJpeg(f.Path("out.jpg"), f.image.get());
     }},
    {"JpegWrite/cjpeg", "jpeg write",
     [](benchmark::State& s, Files& f) {
         QFile::remove(f.Path("out2.jpg"));
         RunTool(s, "cjpeg", {"-quality", "97", "-baseline", "-outfile", f.Path("out2.jpg"), f.Path("photo.ppm")});
     }},
    {"JpegWrite/over", "ours:jpeg write over",
     [](benchmark::State&, Files& f) { s_Loader.SaveFileJpeg(f.Path("over.jpg"), f.image.get()); }},
    {"TiffCopy/ours", "ours:tiff copy",
     [](benchmark::State&, Files& f) {
         std::unique_ptr<PixelBuffer> image(s_Loader.LoadFileTif(f.Path("photo.tif")));
         QFile::remove(f.Path("out.tif"));
         s_Loader.SaveFileTiff(f.Path("out.tif"), image.get());
     }},
    {"TiffCopy/tiffcp", "tiff copy",
     [](benchmark::State& s, Files& f) {
         QFile::remove(f.Path("out2.tif"));
         RunTool(s, "tiffcp", {f.Path("photo.tif"), f.Path("out2.tif")});
     }},
    {"TiffRead/ours", "ours:tiff read", [](benchmark::State&, Files& f) { delete s_Loader.LoadFileTif(f.Path("photo.tif")); }},
    {"TiffWrite/ours", "ours:tiff write",
     [](benchmark::State&, Files& f) {
         QFile::remove(f.Path("out.tif"));
         s_Loader.SaveFileTiff(f.Path("out.tif"), f.image.get());
     }},
    {"PngRead/ours", "ours:png read", [](benchmark::State&, Files& f) { delete s_Loader.LoadFilePng(f.Path("photo.png")); }},
    {"PngRead/libpng", "png read", [](benchmark::State&, Files& f) { LibpngRead(f.Path("photo.png")); }},
    {"PngWrite/ours", "ours:png write",
     [](benchmark::State& s, Files& f) {
         QFile::remove(f.Path("out.png"));
         s_Loader.SaveFilePng(f.Path("out.png"), f.image.get());
         s.counters["bytes"] = (double)QFileInfo(f.Path("out.png")).size();
     }},
    {"PngWrite/over", "ours:png write over",
     [](benchmark::State&, Files& f) { s_Loader.SaveFilePng(f.Path("over.png"), f.image.get()); }},
    {"PngWriteScreen/ours", "ours:png write screen",
     [](benchmark::State& s, Files& f) {
         QFile::remove(f.Path("out.png"));
         s_Loader.SaveFilePng(f.Path("out.png"), f.screen.get());
         s.counters["bytes"] = (double)QFileInfo(f.Path("out.png")).size();
     }},
    {"PngWrite/libpng", "png write",
     [](benchmark::State& s, Files& f) {
         QFile::remove(f.Path("out2.png"));
         LibpngWrite(f.Path("out2.png"), f.rgb);
         s.counters["bytes"] = (double)QFileInfo(f.Path("out2.png")).size();
     }},
};

// OpenCV's default save, timed by the peer script itself (its start-up is
// not counted): one iteration holding the best of five saves.
void OpenCvPng(benchmark::State& state, const QString& pixels, int width, int height, const std::string& key,
               const QStringList& extra = {})
{
    Files& f = Shared();
    for (auto _ : state) {
        QProcess peer;
        peer.start("/usr/bin/python3", QStringList{QString(TESSEL_BENCH_DIR) + "/png_opencv.py", pixels,
                                                   QString::number(width), QString::number(height), f.Path("cv.png"),
                                                   "5"} + extra);
        peer.waitForFinished(-1);
        QList<QByteArray> out = peer.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 2) {
            state.SkipWithError("png_opencv.py failed (python3-opencv missing?)");
            return;
        }
        state.SetIterationTime(out[0].toDouble());
        state.counters["bytes"] = out[1].toDouble();
        if (s_Ours.count(key)) {
            state.counters["ratio"] = s_Ours[key] / out[0].toDouble();
            state.counters["ratio_best"] = s_OursBest[key] / out[0].toDouble();
        }
        if (s_OursBytes.count(key))
            state.counters["ours_bytes"] = s_OursBytes[key];
    }
}

// PngSave/PICTURE/CORES/WHO: kinds of picture that call for different
// compression, ours beside OpenCV's default save of the same pixels. "all":
// our save on all workers, wall time. "one": ours on one worker and the peer
// on one thread, both pinned to the same processor, in processor time: what
// a busy or two-core machine gets. Our rows note the bytes of our file, the
// peer's rows both files and the ratio ours / peer.
struct PngPicture
{
    const char* name;
    PixelBuffer* (*make)(int, int);
};

PixelBuffer* BenchScreen(int width, int height)
{
    PixelBuffer* p = FileLoader::CreateImage(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            p->SetRaw(x, y, ScreenPixel(x, y));
    return p;
}

const PngPicture s_PngPictures[] = {{"photo", BenchPhoto},       {"enlarged", BenchEnlargedPhoto},
                                    {"gradient", BenchGradient}, {"drawing", BenchDrawing},
                                    {"screen", BenchScreen}};

// The picture, made once, and its R, G, B bytes in NAME.rgb for the peer.
PixelBuffer* PngPictureImage(const PngPicture& picture)
{
    static std::map<std::string, std::unique_ptr<PixelBuffer>> made;
    std::unique_ptr<PixelBuffer>& image = made[picture.name];
    if (!image) {
        image.reset(picture.make(Width, Height));
        std::vector<unsigned char> rgb = RgbBytes(image.get());
        FILE* raw = fopen(QFile::encodeName(Shared().Path(picture.name) + ".rgb").constData(), "wb");
        fwrite(rgb.data(), 1, rgb.size(), raw);
        fclose(raw);
    }
    return image.get();
}

// The processor the one-core runs take: the last this process may use.
int OneCoreCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int cpu = 0;
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &set))
            cpu = c;
    return cpu;
}

// This thread on one processor and every pool run on it alone, while it lives.
struct OneCore
{
    cpu_set_t old;
    int cap;
    OneCore()
    {
        sched_getaffinity(0, sizeof old, &old);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(OneCoreCpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
        cap = WorkerPool::Instance().SetMaxWorkers(1);
    }
    ~OneCore()
    {
        WorkerPool::Instance().SetMaxWorkers(cap);
        sched_setaffinity(0, sizeof old, &old);
    }
};

void RegisterPngPictures()
{
    for (const PngPicture& picture : s_PngPictures)
        for (bool one : {false, true}) {
            const std::string cores = one ? "one" : "all";
            const std::string key = std::string("png save ") + picture.name + " " + cores;
            const std::string name = std::string("PngSave/") + picture.name + "/" + cores + "/";
            benchmark::RegisterBenchmark((name + "ours").c_str(), [&picture, one, key](benchmark::State& s) {
                Files& f = Shared();
                PixelBuffer* image = PngPictureImage(picture);
                const QString out = f.Path("picture.png");
                std::unique_ptr<OneCore> pinned(one ? new OneCore : nullptr);
                Timed(s, "ours:" + key, [&] {
                    QFile::remove(out);
                    s_Loader.SaveFilePng(out, image);
                }, one ? ProcessorSeconds : WallSeconds);
                s_OursBytes[key] = (double)QFileInfo(out).size();
                s.counters["bytes"] = s_OursBytes[key];
            })->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
            benchmark::RegisterBenchmark((name + "opencv").c_str(), [&picture, one, key](benchmark::State& s) {
                PngPictureImage(picture);
                OpenCvPng(s, Shared().Path(picture.name) + ".rgb", Width, Height, key,
                          one ? QStringList{"one", QString::number(OneCoreCpu())} : QStringList{});
            })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
        }
}

const bool s_Registered = [] {
    for (const Entry& entry : s_Entries)
        benchmark::RegisterBenchmark(entry.name, [&entry](benchmark::State& state) {
            Files& files = Shared();
            Timed(state, entry.key, [&] { entry.work(state, files); });
        })->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("PngWrite/opencv", [](benchmark::State& s) {
        OpenCvPng(s, Shared().Path("photo.rgb"), Width, Height, "png write");
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("PngWriteScreen/opencv", [](benchmark::State& s) {
        OpenCvPng(s, Shared().Path("screen.rgb"), Width, Height, "png write screen");
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    for (const SizedPhoto& size : s_Sizes) {
        const std::string key = "png write " + std::to_string(size.mp) + " MP";
        const std::string name = "PngWriteSize/" + std::to_string(size.mp) + "MP/";
        benchmark::RegisterBenchmark((name + "ours").c_str(), [size, key](benchmark::State& s) {
            Files& f = Shared();
            PixelBuffer* image = SizedPhotoImage(size);
            auto save = [&] {
                QFile::remove(f.Path("sized.png"));
                s_Loader.SaveFilePng(f.Path("sized.png"), image);
            };
            // The peer keeps the best of its saves, the first included; here
            // the first save, which finds no kept storage of this size yet,
            // is timed apart, and the best is kept beside the mean.
            auto start = std::chrono::steady_clock::now();
            save();
            std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - start;
            s.counters["first_ms"] = first.count();
            Timed(s, "ours:" + key, save);
            s.counters["bytes"] = (double)QFileInfo(f.Path("sized.png")).size();
            s.counters["ms_per_MP"] = s_Ours[key] * 1e3 * 1e6 / ((double)size.w * size.h);
            s.counters["best_ms"] = s_OursBest[key] * 1e3;
        })->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
        benchmark::RegisterBenchmark((name + "opencv").c_str(), [size, key](benchmark::State& s) {
            SizedPhotoImage(size);
            OpenCvPng(s, Shared().Path("sized.rgb"), size.w, size.h, key);
        })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    RegisterPngPictures();
    return true;
}();

} // namespace


