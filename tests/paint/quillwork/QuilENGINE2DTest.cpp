#include "QuilENGINE2D.h"
#include "QuilLibraryRegistry.h"
#include "QuilTestKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Two results agree when every value is the same number (or both are not numbers).
void expectSame(const QuilDSP2D& plain, const QuilDSP2D& fast, const QString& what)
{
    for (unsigned int i = 0; i < plain.getCount(); ++i) {
        const double a = plain.getData()[i], b = fast.getData()[i];
        ASSERT_TRUE(a == b || (a != a && b != b))
            << what.toStdString() << " at " << i % plain.getWidth() << "," << i / plain.getWidth() << ": " << a
            << " vs " << b;
    }
}

void compare(QuilKERNEL_MANAGER& reg, QuilKERNEL2D* k, unsigned int w, unsigned int h, unsigned int seed,
    const QString& what)
{
    QuilDSP2D src(w, h), plain(w, h), fast(w, h);
    fillRandom(src, seed);
    filterPlain(reg, k, src, plain);
    for (int tile : {0, 4}) {
        QuilENGINE2D engine(k, tile);
        ASSERT_TRUE(engine.isValid()) << what.toStdString();
        std::memset(fast.getData(), 0xFF, sizeof(double) * fast.getCount());
        ASSERT_TRUE(engine.run(src, fast, 3));
        expectSame(plain, fast, what + (tile ? " in small tiles" : ""));
    }
    // The front end's road: 8-bit channels in, truncated channels out, in one
    // tile on one thread and in many small tiles over the worker pool.
    std::vector<unsigned char> in(src.getCount()), out(src.getCount());
    for (unsigned int i = 0; i < src.getCount(); ++i)
        in[i] = (unsigned char)(src.getData()[i] * 255.0 + 0.5);
    for (auto [tile, threads] : {std::pair{0, 1u}, std::pair{4, 0u}}) {
        std::memset(out.data(), 0xAB, out.size());
        ASSERT_TRUE(QuilENGINE2D(k, tile).run(in.data(), out.data(), w, h, threads));
        for (unsigned int i = 0; i < src.getCount(); ++i)
            ASSERT_EQ(out[i], channelOf(plain.getData()[i]))
                << what.toStdString() << " as channels at " << i << (tile ? " in small tiles" : "");
    }
}

} // namespace

// The fast evaluator against the plain one, for every kernel of the library.
TEST(QuilENGINE2D, AgreesWithThePlainEvaluationOnTheWholeLibrary)
{
    QuilLibraryRegistry library;
    const QStringList& names = library.names();
    ASSERT_EQ(names.size(), 219);
    unsigned int seed = 7;
    for (const QString& name : names) {
        QuilKERNEL2D* k = library.resolve(QuilLibraryRegistry::path(name));
        ASSERT_NE(k, nullptr);
        compare(library, k, 12, 9, seed++, name);
        compare(library, k, 37, 3, seed++, name + " (wide)"); // rows long enough for every vector path
    }
}

TEST(QuilENGINE2D, AgreesOnOddKernels)
{
    QuilTestRegistry reg;
    reg.add("N Big\nV 1e308 0 0\nV 1e308 0 0\n");
    reg.add("N Wide\nV 1.0 -3 0 3 2\nV -0.5 1 -4\n");
    reg.add("N Mean\nV 0.5 0 0\nV 0.5 1 1\n");
    const char* tops[] = {
        "N Nan\nK 1.0 Big 0 0\nK -1.0 Big 1 0\nV 1 0 0\nV 1 1 0\nM 0.5\n",
        "N NanMax\nK 1.0 Big 0 0\nK -1.0 Big 1 0\nV 1 0 0\nM 1.0\n",
        "N Rank\nP 1.0 0 0\nP 1.0 Wide 1 1 0 0\nP 0.0 -1 0\nP 1.0\nV 1 1 -1\nR 0.3\n",
        "N Quarter\nV 1 0 0\nV 1 1 0\nV 1 0 1\nV 1 -1 -1\nV 0 2 2\nM 0.3\n",
        "N Outside\nK 1.0 Wide 5 5 -5 -5\nK 2.0 Wide\nP 1.0 Wide 0 0 Big 1 0 0 0\n",
        "N Self\nV 1.0 0 0\nK 1.0 Self 1 0\n",
        "N Empty\nM 0.5\n",
        // Sliding windows with repeated offsets, interpolation, and over another kernel.
        "N Repeat\nV 1 0 0\nV 1 0 0\nV 1 1 -1\nV 1 -2 0\nV 1 1 -1\nM 0.75\n",
        "N Between\nV 1 0 0\nV 1 1 0\nV 1 0 1\nV 1 -1 -1\nM 0.3\n",
        "N OverMean\nK 1 Mean 0 0\nK 1 Mean 1 0\nK 1 Mean 0 1\nM 0.5\n",
        "N OverMedian\nK 1 Between 0 0\nK 1 Between 2 0\nK 1 Between 0 -1\nM 1.0\n",
        "N Far\nK 1.0 Wide 200 -150\n",
    };
    std::vector<QuilKERNEL2D*> ks;
    for (const char* t : tops)
        ks.push_back(reg.add(t));
    testing::internal::CaptureStderr();
    reg.resolveAll();
    testing::internal::GetCapturedStderr();
    unsigned int seed = 1;
    for (QuilKERNEL2D* k : ks)
        for (auto [w, h] : {std::pair{12u, 9u}, std::pair{1u, 1u}, std::pair{5u, 17u}})
            compare(reg, k, w, h, seed++, k->getName());
}

// Sums of single samples run four rows at a time, 24 pixels a row, sharing
// the loads of terms that read down a column: sizes around those blocks, and
// chains that look alike but must not share (another source, rows upwards, a
// repeated row).
TEST(QuilENGINE2D, AgreesOnSumsComputedFourRowsAtOnce)
{
    QuilTestRegistry reg;
    reg.add("N Big\nV 1e308 0 0\nV 1e308 0 0\n");
    reg.add("N Mean\nV 0.5 0 0\nV 0.5 1 1\n");
    std::string column = "N Column\n", window = "N Window\n";
    for (int dy = -6; dy <= 6; ++dy)
        column += "V " + std::to_string(0.01 * (dy + 7)) + " 0 " + std::to_string(dy) + "\n";
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            window += "V " + std::to_string(dx * dy == 0 ? -0.3 : 0.07 * (dx + 3)) + " " + std::to_string(dx) + " "
                + std::to_string(dy) + "\n";
    const std::string tops[] = {
        column,
        window,
        "N Rows\nV 1 -1 -1\nV 2 0 -1\nV 1 1 -1\nV -1 -1 1\nV -2 0 1\nV -1 1 1\n",
        "N Sources\nV 0.5 0 0\nK 0.25 Mean 0 1\nV -1 0 2\nK 2 Mean 0 3\nK 1 Mean 0 4\n",
        "N Upwards\nV 1 0 2\nV 0.5 0 1\nV 0.25 0 0\nV 3 0 0\nV -1 0 1\n",
        "N Infinite\nK 1 Big 0 0\nK -1 Big 0 1\nV 1 0 2\nV 0 0 3\n",
        "N Single\nV -0.75 3 -2\n",
    };
    std::vector<QuilKERNEL2D*> ks;
    for (const std::string& t : tops)
        ks.push_back(reg.add(t));
    reg.resolveAll();
    unsigned int seed = 100;
    for (QuilKERNEL2D* k : ks)
        for (auto [w, h] : {std::pair{24u, 4u}, std::pair{25u, 7u}, std::pair{53u, 11u}, std::pair{48u, 9u},
                 std::pair{3u, 13u}})
            compare(reg, k, w, h, seed++, k->getName() + " " + QString::number(w) + "x" + QString::number(h));

    // The library's weighted kernels, on rows long enough for several blocks.
    QuilLibraryRegistry library;
    for (const QString& name : library.names())
        if (name.startsWith("Smooth/") || name.startsWith("Sharpen/") || name.startsWith("Edge/sobel"))
            compare(library, library.resolve(QuilLibraryRegistry::path(name)), 53, 11, seed++, name);
}

TEST(QuilENGINE2D, RefusesKernelsTooLargeToEvaluate)
{
    QuilTestRegistry reg;
    reg.add("N A\nV 1.0 -60000 -60000 60000 60000\n");
    QuilKERNEL2D* far = reg.add("N Far\nK 1.0 A -60000 -60000\nK 1.0 A 60000 60000\n");
    // Samples per pixel: every kernel counts once per position, so the sum matters.
    auto samples = [](const char* name, int n) {
        std::string t = std::string("N ").append(name).append("\nV 1.0");
        for (int i = 0; i < n; ++i)
            t.append(" ").append(std::to_string(i % 100)).append(" ").append(std::to_string(i / 100));
        return t + "\n";
    };
    QuilKERNEL2D* costly = reg.add(samples("Costly", 9000));
    QuilKERNEL2D* bearable = reg.add(samples("Bearable", 4000));
    // Constant terms sample nothing, but each is a pass over every row all the same.
    std::string constants = "N Constants\n";
    for (int i = 0; i < 9000; ++i)
        constants += i % 2 ? "V 1.0\n" : "K 1.0 A\n";
    QuilKERNEL2D* constant = reg.add(constants);
    reg.resolveAll();
    EXPECT_FALSE(QuilENGINE2D(far).isValid());
    EXPECT_FALSE(QuilENGINE2D(costly).isValid());
    EXPECT_FALSE(QuilENGINE2D(constant).isValid());
    EXPECT_TRUE(QuilENGINE2D(bearable, 8).isValid());
    QuilDSP2D src(4, 4), res(4, 4);
    EXPECT_FALSE(QuilENGINE2D(costly).run(src, res));
}
