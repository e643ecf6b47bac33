// Reading and writing a 4000 x 3000 photo-like image as JPEG, PNG and TIFF,
// each beside the codec library's own tool on the same file (djpeg, cjpeg,
// tiffcp) or, for PNG, a plain libpng loop. Each peer reports the ratio
// ours / peer as the counter "ratio". Every writer, ours and the peers,
// writes to a path removed just before, so none pays for replacing a file
// (replacing through a rename makes the file system write the data out).
#include "FileLoader.h"
#include "PixelBuffer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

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

struct Files
{
    QTemporaryDir dir;
    std::unique_ptr<PixelBuffer> image;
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
        FILE* ppm = fopen(QFile::encodeName(Path("photo.ppm")).constData(), "wb");
        fprintf(ppm, "P6\n%d %d\n255\n", Width, Height);
        std::vector<unsigned char> row((size_t)Width * 3);
        for (int y = 0; y < Height; y++) {
            for (int x = 0; x < Width; x++) {
                Pixel p = image->Get(x, y);
                row[x * 3] = (unsigned char)PixelRed(p);
                row[x * 3 + 1] = (unsigned char)PixelGreen(p);
                row[x * 3 + 2] = (unsigned char)PixelBlue(p);
            }
            fwrite(row.data(), 1, row.size(), ppm);
        }
        fclose(ppm);
    }
};

Files& Shared()
{
    static Files files;
    return files;
}

std::map<std::string, double> s_Ours;

template <typename Work> void Timed(benchmark::State& state, const std::string& name, Work work)
{
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        work();
        auto stop = std::chrono::steady_clock::now();
        double seconds = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    double mean = total / (double)state.iterations();
    if (name.rfind("ours:", 0) == 0) {
        s_Ours[name.substr(5)] = mean;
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

void ReadJpeg(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "ours:jpeg read", [&] {
        FileLoader loader(nullptr);
        delete loader.LoadFileJpeg(files.Path("photo.jpg"));
    });
}

void Djpeg(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "jpeg read", [&] {
        RunTool(state, "djpeg", {"-outfile", files.Path("out.ppm"), files.Path("photo.jpg")});
    });
}

void WriteJpeg(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "ours:jpeg write", [&] {
        FileLoader loader(nullptr);
        QFile::remove(files.Path("out.jpg"));
        loader.SaveFileJpeg(files.Path("out.jpg"), files.image.get());
    });
}

void Cjpeg(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "jpeg write", [&] {
        QFile::remove(files.Path("out2.jpg"));
        RunTool(state, "cjpeg", {"-quality", "97", "-baseline", "-outfile", files.Path("out2.jpg"),
                                 files.Path("photo.ppm")});
    });
}

void ReadWriteTiff(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "ours:tiff copy", [&] {
        FileLoader loader(nullptr);
        std::unique_ptr<PixelBuffer> image(loader.LoadFileTif(files.Path("photo.tif")));
        QFile::remove(files.Path("out.tif"));
        loader.SaveFileTiff(files.Path("out.tif"), image.get());
    });
}

void Tiffcp(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "tiff copy", [&] {
        QFile::remove(files.Path("out2.tif"));
        RunTool(state, "tiffcp", {files.Path("photo.tif"), files.Path("out2.tif")});
    });
}

void ReadTiff(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "ours:tiff read", [&] {
        FileLoader loader(nullptr);
        delete loader.LoadFileTif(files.Path("photo.tif"));
    });
}

void WriteTiff(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "ours:tiff write", [&] {
        FileLoader loader(nullptr);
        QFile::remove(files.Path("out.tif"));
        loader.SaveFileTiff(files.Path("out.tif"), files.image.get());
    });
}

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

void ReadPng(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "ours:png read", [&] {
        FileLoader loader(nullptr);
        delete loader.LoadFilePng(files.Path("photo.png"));
    });
}

void LibpngReadPeer(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "png read", [&] { LibpngRead(files.Path("photo.png")); });
}

void WritePng(benchmark::State& state)
{
    Files& files = Shared();
    Timed(state, "ours:png write", [&] {
        FileLoader loader(nullptr);
        loader.SaveFilePng(files.Path("out.png"), files.image.get());
    });
}

void LibpngWritePeer(benchmark::State& state)
{
    Files& files = Shared();
    std::vector<unsigned char> rgb((size_t)Width * Height * 3);
    for (int y = 0; y < Height; y++)
        for (int x = 0; x < Width; x++) {
            Pixel p = files.image->Get(x, y);
            unsigned char* out = &rgb[((size_t)y * Width + x) * 3];
            out[0] = (unsigned char)PixelRed(p);
            out[1] = (unsigned char)PixelGreen(p);
            out[2] = (unsigned char)PixelBlue(p);
        }
    Timed(state, "png write", [&] { LibpngWrite(files.Path("out2.png"), rgb); });
}

} // namespace

BENCHMARK(ReadJpeg)->Name("JpegRead/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Djpeg)->Name("JpegRead/djpeg")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WriteJpeg)->Name("JpegWrite/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Cjpeg)->Name("JpegWrite/cjpeg")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ReadWriteTiff)->Name("TiffCopy/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Tiffcp)->Name("TiffCopy/tiffcp")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ReadTiff)->Name("TiffRead/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WriteTiff)->Name("TiffWrite/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ReadPng)->Name("PngRead/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LibpngReadPeer)->Name("PngRead/libpng")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WritePng)->Name("PngWrite/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LibpngWritePeer)->Name("PngWrite/libpng")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
