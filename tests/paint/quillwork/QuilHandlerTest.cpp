#include "ApplicationStorage.h"
#include "PixelBuffer.h"
#include "PixelPlane.h"
#include "QuilHandler.h"
#include "QuilTestKernels.h"
#include "ScopedSetting.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <random>

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

PixelBuffer* image(int w, int h, const std::function<Pixel(int, int)>& colour)
{
    PixelBuffer* b = new PixelBuffer(w, h, 32, true, true, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->Set(x, y, colour(x, y));
    return b;
}

// A grey image from rows of channel values.
PixelBuffer* grey(const std::vector<std::vector<int>>& rows)
{
    return image((int)rows[0].size(), (int)rows.size(), [&](int x, int y) {
        int v = rows[y][x];
        return MakePixel(v, v, v);
    });
}

// One handler over a library unpacked once for the whole test program.
class QuilHandlerLibrary : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        // Kernels of our own beside the library, to see the write-back.
        const QString t = dir->path() + "/.KERNELS/";
        QuilHandler::ExtractKernels(dir->path());
        writeFile(t + "Test/above", "N Above\nV 1.0000001\n");
        writeFile(t + "Test/below", "N Below\nV -0.2\n");
        writeFile(t + "Test/almost", "N Almost\nV 0.999\n");
        writeFile(t + "Test/nan", "N Huge\nV 1e308 0 0\nV 1e308 0 0\n#\n");
        writeFile(t + "Test/nan2", "N NotANumber\nK 1.0 Huge 0 0\nK -1.0 Huge 0 0\n");
        writeFile(t + "Test/same", "N Same\nV 1 0 0\n");
        // Order statistics of windows of sizes the evaluator has no unrolled network for.
        writeFile(t + "Test/eight", "N Eight\nV 1 0 0\nV 1 1 0\nV 1 2 0\nV 1 3 0\nV 1 0 1\nV 1 1 1\nV 1 2 1\n"
                                    "V 1 3 1\nM 0.5\n");
        writeFile(t + "Test/six", "N Six\nV 1 -1 0\nV 1 0 0\nV 1 1 0\nV 1 -1 1\nV 1 0 1\nV 1 1 1\nM 0.2\n");
        writeFile(t + "Test/four", "N Four\nV 1 0 0\nV 1 0 -1\nV 1 -1 0\nV 1 -1 -1\nM 0.5\n");
        handler = new QuilHandler(dir->path());
    }
    static void TearDownTestSuite()
    {
        delete handler;
        delete dir;
    }
    static QTemporaryDir* dir;
    static QuilHandler* handler;
};
QTemporaryDir* QuilHandlerLibrary::dir = nullptr;
QuilHandler* QuilHandlerLibrary::handler = nullptr;

} // namespace

TEST(QuilHandler, UnpacksTheLibraryOnceAndLoadsItInOrder)
{
    QTemporaryDir tmp;
    testing::internal::CaptureStderr();
    QuilHandler first(tmp.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // every reference resolves
    const QStringList names = *first.GetKernalNames();
    ASSERT_EQ(names.size(), 219);
    EXPECT_EQ(names.mid(0, 3), QStringList({"Contrast/sub_laplace4", "Contrast/sub_laplace8", "Demo/Teager/t0"}));
    EXPECT_EQ(names.mid(217), QStringList({"power2", "power3"}));
    EXPECT_LT(names.indexOf("MSD/msd9x9"), names.indexOf("Morphology/Closing/clos3x3"));
    EXPECT_LT(names.indexOf("Smooth/Gaussian/gaussian9x9"), names.indexOf("Smooth/Mean/mean3x3"));

    // 219 files in 28 directories, every N name different.
    int files = 0, dirs = 1;
    QDirIterator it(tmp.path() + "/.KERNELS", QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        (it.fileInfo().isDir() ? dirs : files)++;
    }
    EXPECT_EQ(files, 219);
    EXPECT_EQ(dirs, 28);
    QSet<QString> kernelNames;
    for (unsigned int i = 0; i < first.GetCount(); ++i)
        kernelNames.insert(first.GetIndex(i)->getName());
    EXPECT_EQ(kernelNames.size(), 219);
    // Nothing but the tree is left in the temporary directory.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({".KERNELS"}));

    // A second window unpacks nothing: the tree as it stands is loaded.
    QFile::remove(tmp.path() + "/.KERNELS/power3");
    QuilHandler second(tmp.path());
    EXPECT_EQ(*second.GetKernalNames(), names.mid(0, 218));
}

TEST(QuilHandler, UsesTheApplicationsTemporaryDirectory)
{
    QTemporaryDir tmp;
    ApplicationStorage storage;
    storage.m_qs_TempDirectory = tmp.path() + "//";
    std::optional<ScopedSetting<ApplicationStorage*>> installed(std::in_place, g_Application, &storage);
    QuilHandler h;
    installed.reset();
    EXPECT_EQ(h.GetKernalNames()->size(), 219);
    EXPECT_TRUE(QFileInfo(tmp.path() + "/.KERNELS/Edge/Kirsch/max").isFile());

    // Without a temporary directory nothing is unpacked anywhere.
    testing::internal::CaptureStderr();
    QuilHandler none;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no temporary directory"), std::string::npos);
    EXPECT_TRUE(none.GetKernalNames()->isEmpty());
}

TEST(QuilHandler, LoadsOnlyRegularVisibleFilesOfARealDirectory)
{
    QTemporaryDir tmp;
    const QString t = tmp.path() + "/.KERNELS/";
    writeFile(t + "B/one", "N One\nV 1 0 0\n");
    writeFile(t + "B/.hidden", "N Hidden\n");
    writeFile(t + ".hdir/two", "N Two\n");
    writeFile(t + "a", "garbage \x01\x02 text");
    writeFile(t + "Z", "N Z\nK 1 One 0 0\n");
    QFile::link(t + "B/one", t + "B/link");
    QFile::link(t + "B", t + "C");
    QuilHandler h(tmp.path());
    EXPECT_EQ(*h.GetKernalNames(), QStringList({"B/one", "Z", "a"}));

    // A plain file or a link in place of the tree: nothing is unpacked or loaded.
    QTemporaryDir plain, linked;
    writeFile(plain.path() + "/.KERNELS", "not a directory");
    QFile::link(tmp.path() + "/.KERNELS", linked.path() + "/.KERNELS");
    for (const QTemporaryDir* d : {&plain, &linked}) {
        testing::internal::CaptureStderr();
        QuilHandler none(d->path());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not a directory"), std::string::npos);
        EXPECT_TRUE(none.GetKernalNames()->isEmpty());
        std::unique_ptr<PixelBuffer> img(grey({{10, 20}}));
        testing::internal::CaptureStderr();
        none.ProcessImage(img.get(), "B/one");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(img->Get(1, 0), MakePixel(20, 20, 20));
    }
}

TEST_F(QuilHandlerLibrary, BuiltInKernelsOnSmallImages)
{
    struct Case
    {
        const char* kernel;
        std::vector<std::vector<int>> in;
        int x, y, expected;
    } cases[] = {
        {"Smooth/Mean/mean3x3", std::vector<std::vector<int>>(5, std::vector<int>(5, 255)), 2, 2, 254},
        {"Smooth/Mean/mean3x3", std::vector<std::vector<int>>(5, std::vector<int>(5, 255)), 2, 0, 169},
        {"Smooth/Mean/mean3x3", std::vector<std::vector<int>>(5, std::vector<int>(5, 255)), 0, 0, 113},
        {"Smooth/Mean/mean5x5", std::vector<std::vector<int>>(5, std::vector<int>(5, 255)), 2, 2, 255},
        {"Smooth/Gaussian/gaussian5x5", std::vector<std::vector<int>>(5, std::vector<int>(5, 255)), 2, 2, 254},
        {"Smooth/Gaussian/gaussian3x3", std::vector<std::vector<int>>(3, std::vector<int>(3, 255)), 1, 1, 255},
        {"Morphology/median3x3", {{90, 10, 50}, {30, 70, 20}, {80, 40, 60}}, 1, 1, 50},
        {"Morphology/Soft/erosion3x3", {{90, 10, 50}, {30, 70, 20}, {80, 40, 60}}, 1, 1, 30},
        {"Morphology/Direction/Erosion/e_3_45", {{9, 9, 30}, {9, 40, 9}, {20, 9, 9}}, 1, 1, 20},
        {"Morphology/erosion3x3", std::vector<std::vector<int>>(3, std::vector<int>(3, 255)), 0, 0, 0},
        {"Morphology/Opening/open3x3", std::vector<std::vector<int>>(3, std::vector<int>(3, 255)), 0, 0, 255},
        {"Morphology/Closing/clos3x3", std::vector<std::vector<int>>(3, std::vector<int>(3, 255)), 0, 0, 255},
        {"Edge/laplace8", std::vector<std::vector<int>>(3, std::vector<int>(3, 77)), 1, 1, 0},
        {"power2", {{128}}, 0, 0, 64},
        {"power3", {{128}}, 0, 0, 32},
        // Ranks: the centre above all; rising neighbours; only the first neighbour above the centre.
        {"Demo/rank8", {{1, 2, 3}, {4, 50, 6}, {7, 8, 9}}, 1, 1, 0},
        {"Demo/rank8", {{11, 12, 13}, {14, 10, 15}, {16, 17, 18}}, 1, 1, 255},
        {"Demo/rank8", {{90, 2, 3}, {4, 50, 6}, {7, 8, 9}}, 1, 1, 31},
        // Kirsch 0 weighs the right column with 5.0: a bright right column only.
        {"Edge/Kirsch/0", {{0, 0, 17}, {0, 0, 17}, {0, 0, 17}}, 1, 1, 255},
        {"Edge/Kirsch/0", {{17, 0, 0}, {17, 0, 0}, {17, 0, 0}}, 1, 1, 0},
        {"Test/above", {{7}}, 0, 0, 255},
        {"Test/below", {{7}}, 0, 0, 0},
        {"Test/almost", {{7}}, 0, 0, 254},
        {"Test/nan2", {{255}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PixelBuffer> img(grey(c.in));
        handler->ProcessImage(img.get(), c.kernel);
        EXPECT_EQ(img->Get(c.x, c.y), MakePixel(c.expected, c.expected, c.expected)) << c.kernel;
    }

    // Teager median: the mean of the middle two of the four directional energies.
    const std::vector<std::vector<int>> in{{20, 90, 40}, {60, 50, 10}, {30, 70, 80}};
    auto s = [&](int x, int y) { return in[y][x] / 255.0; };
    double e[4] = {1.0 * (s(1, 1) * s(1, 1)) + -1.0 * (s(2, 1) * s(0, 1)),
        1.0 * (s(1, 1) * s(1, 1)) + -1.0 * (s(2, 0) * s(0, 2)), 1.0 * (s(1, 1) * s(1, 1)) + -1.0 * (s(1, 2) * s(1, 0)),
        1.0 * (s(1, 1) * s(1, 1)) + -1.0 * (s(0, 0) * s(2, 2))};
    std::sort(e, e + 4);
    std::unique_ptr<PixelBuffer> img(grey(in));
    handler->ProcessImage(img.get(), "Demo/Teager/tmed");
    int v = channelOf(e[1] * 0.5 + e[2] * 0.5);
    EXPECT_EQ(img->Get(1, 1), MakePixel(v, v, v));

    // Kirsch 0 as loaded: the centre term is gone, the right column weighs 5.0.
    QuilKERNEL2D* k0 = handler->resolve("Kirsch_0");
    ASSERT_EQ(k0->getTerms().size(), 8u);
    for (const auto& t : k0->getTerms())
        EXPECT_EQ(t.weight, t.factors[0]->getOffsets()[0].first == 1 ? 5.0 : -3.0);
}

TEST_F(QuilHandlerLibrary, ChannelsMasksAndRefusals)
{
    // Channels stay apart and convert exactly: the identity keeps every pixel.
    std::unique_ptr<PixelBuffer> img(image(3, 2, [](int x, int y) { return MakePixel(255, 128, x * 40 + y); }));
    img->GetSafetyMask()->Set(1, 0, 1);
    img->SetSafetyMaskActive(true);
    img->GetSelectionMask()->Set(0, 0, 1);
    img->SetSelectionMaskActive(true);
    handler->ProcessImage(img.get(), "Test/same");
    EXPECT_EQ(img->Get(2, 1), MakePixel(255, 128, 81));

    // The protected pixel keeps its colour; an unselected one is filtered all the same.
    handler->ProcessImage(img.get(), "Test/above");
    EXPECT_EQ(img->Get(1, 0), MakePixel(255, 128, 40));
    EXPECT_EQ(img->Get(2, 1), MakePixel(255, 255, 255));

    // A 1 x 1 image: every neighbour reads 0.0.
    std::unique_ptr<PixelBuffer> one(grey({{255}}));
    handler->ProcessImage(one.get(), "Smooth/Mean/mean3x3");
    EXPECT_EQ(one->Get(0, 0), MakePixel(28, 28, 28));

    // Unknown names print three lines and change nothing; an empty name or no image do nothing.
    std::unique_ptr<PixelBuffer> keep(grey({{1, 2}, {3, 4}}));
    testing::internal::CaptureStderr();
    handler->ProcessImage(keep.get(), "No/such/kernel");
    handler->ProcessImage(keep.get(), "");
    handler->ProcessImage(nullptr, "power2");
    const std::string line = "resolve(" + (dir->path() + "/.KERNELS/No/such/kernel").toStdString()
        + "): NOTHING FOUND!!!\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line);
    EXPECT_EQ(keep->Get(1, 1), MakePixel(4, 4, 4));
}

// The kernel's tiles run on the worker pool; a tile that fails (out of memory)
// leaves the whole image as it was, and the next filter works.
TEST_F(QuilHandlerLibrary, FailedTileLeavesTheImageUnchanged)
{
    auto pattern = [](int x, int y) { return MakePixel(x * 9, y * 13, (x * y) & 255); };
    std::unique_ptr<PixelBuffer> img(image(29, 17, pattern));
    std::unique_ptr<PixelBuffer> before(new PixelBuffer(img.get()));
    std::string said;
    {
        ScopedSetting<long long> fail(WorkerPool::FailTask, 1);
        testing::internal::CaptureStderr();
        handler->ProcessImage(img.get(), "Smooth/Mean/mean3x3");
        said = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(said.find("std::bad_alloc"), std::string::npos) << said;
    EXPECT_TRUE(img->CompareBuffer(before.get(), true));

    handler->ProcessImage(img.get(), "Smooth/Mean/mean3x3");
    handler->ProcessImage(before.get(), "Smooth/Mean/mean3x3");
    EXPECT_TRUE(img->CompareBuffer(before.get(), true));
    EXPECT_NE(img->Get(0, 0), pattern(0, 0));
}

// The planes of a run are borrowed from the kept pixel storage and given back
// at its end: a handler holds no pixels between runs, and a later run, of this
// handler or a fresh one, takes the same pages again instead of fresh ones.
TEST_F(QuilHandlerLibrary, PlanesComeFromTheKeptPixelStorageAndGoBack)
{
    std::unique_ptr<PixelBuffer> img(image(600, 600, [](int x, int y) { return MakePixel(x & 255, y & 255, (x ^ y) & 255); }));
    std::unique_ptr<PixelBuffer> expected(new PixelBuffer(img.get()));
    PixelPlane::ReleaseKeptPixels();
    handler->ProcessImage(img.get(), "Smooth/Mean/mean3x3");
    const size_t kept = PixelPlane::KeptPixelBytes();
    EXPECT_GE(kept, (size_t)4 * 600 * 600);
    handler->ProcessImage(img.get(), "Smooth/Mean/mean3x3");
    EXPECT_EQ(PixelPlane::KeptPixelBytes(), kept);
    QuilHandler fresh(dir->path());
    fresh.ProcessImage(expected.get(), "Smooth/Mean/mean3x3");
    fresh.ProcessImage(expected.get(), "Smooth/Mean/mean3x3");
    EXPECT_EQ(PixelPlane::KeptPixelBytes(), kept);
    EXPECT_TRUE(img->CompareBuffer(expected.get(), true));
}

// Every road of the evaluator (sorting networks, histograms, rectangles of
// bytes, sums in registers, pixels read in place) against the plain evaluation
// of each channel, on random images of odd sizes, with and without a safety mask.
TEST_F(QuilHandlerLibrary, FastRoadsAgreeWithThePlainEvaluation)
{
    const char* kernels[] = {
        "Morphology/median3x3",                 // network of nine
        "Morphology/Soft/erosion3x3",           // the same network, another position
        "Morphology/Direction/Median/m_5_45",   // network of five
        "Morphology/Direction/Median/m_7_90",   // network of seven
        "Test/eight",                           // network of eight, interpolating
        "Test/six",                             // network of six
        "Test/four",                            // network of four, interpolating
        "Morphology/median5x5",                 // sliding histogram
        "Morphology/Soft/dilation7x7",          // histogram at a quantile
        "Morphology/Direction/Erosion/e_9_135", // histogram minimum along a diagonal
        "Morphology/Opening/open9x9",           // rectangles of bytes over rectangles
        "Morphology/Closing/clos5x5",
        "Morphology/Edge/7x7",
        "Smooth/Gaussian/gaussian5x5",          // sums in registers
        "Edge/sobel_max",
        "Edge/Kirsch/max",
        "Demo/Teager/tmed",
    };
    struct Size
    {
        int w, h, depth;
    } sizes[] = {{131, 37, 32}, {7, 300, 32}, {1, 1, 32}, {45, 6, 8}};
    unsigned int seed = 3;
    for (const Size& size : sizes)
        for (bool masked : {false, true})
            for (const char* name : kernels) {
                std::mt19937 rng(seed++);
                std::unique_ptr<PixelBuffer> img(new PixelBuffer(size.w, size.h, size.depth, true, true, false));
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x) {
                        img->Set(x, y, size.depth == 32 ? rng() & 0xFFFFFF : rng() & 0xFF);
                        img->GetSafetyMask()->Set(x, y, masked && rng() % 3 == 0);
                    }
                img->SetSafetyMaskActive(masked);
                std::unique_ptr<PixelBuffer> before(new PixelBuffer(img.get()));

                // The plain evaluation, channel by channel, from the very values Get gives.
                QuilKERNEL2D* k = handler->resolve(dir->path() + "/.KERNELS/" + name);
                ASSERT_NE(k, nullptr) << name;
                std::vector<unsigned int> expected((size_t)size.w * size.h, 0);
                for (int shift : {16, 8, 0}) {
                    QuilDSP2D src(size.w, size.h), res(size.w, size.h);
                    for (int y = 0; y < size.h; ++y)
                        for (int x = 0; x < size.w; ++x)
                            src.set(x, y, ((before->Get(x, y) >> shift) & 255) / 255.0);
                    filterPlain(*handler, k, src, res);
                    for (int y = 0; y < size.h; ++y)
                        for (int x = 0; x < size.w; ++x)
                            expected[(size_t)y * size.w + x] |= (unsigned int)channelOf(res.get(x, y)) << shift;
                }

                handler->ProcessImage(img.get(), name);
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x) {
                        const bool kept = masked && before->GetSafetyMask()->Get(x, y);
                        const unsigned int want = kept ? before->Get(x, y)
                            : size.depth == 32           ? expected[(size_t)y * size.w + x]
                                                         : expected[(size_t)y * size.w + x] & 0xFF;
                        ASSERT_EQ(img->Get(x, y), want) << name << " on " << size.w << " x " << size.h << " x "
                                                        << size.depth << (masked ? " masked" : "") << " at " << x
                                                        << "," << y;
                    }
            }
}
