#include "QuilTestKernels.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <fstream>
#include <vector>

namespace {

typedef std::vector<std::pair<int, int>> Offsets;

struct Shape
{
    double weight;
    QString name; // of the first factor
    Offsets offsets; // of the first factor
};

std::vector<Shape> shapeOf(const QuilKERNEL2D* k)
{
    std::vector<Shape> r;
    for (const auto& t : k->getTerms()) {
        Shape s{t.weight, QString(), {}};
        if (!t.factors.empty()) {
            s.name = t.factors[0]->getName();
            s.offsets = t.factors[0]->getOffsets();
        }
        r.push_back(s);
    }
    return r;
}

} // namespace

TEST(QuilKERNEL2D, ReadsRecordsWithTheirQuirks)
{
    struct Case
    {
        const char* text;
        std::vector<Shape> terms;
    } cases[] = {
        {"V 1.0\n", {{1.0, "", {}}}},
        {"K 2.0 Sobel_x\n", {{2.0, "Sobel_x", {}}}},
        {"P 1.0 0 Sobel_x 0 0\n", {{1.0, "", {{0, 0}}}}},
        {"v 1.0 0 0\nsome text, # and 123\n", {}},
        {"V 1.0 0 0 1 1", {{1.0, "", {{0, 0}, {1, 1}}}}},       // no line feed at the end
        {"V 1.0 0\n 1\n", {{1.0, "", {{0, 1}}}}},                // a pair split over lines
        {"P 1.0 0 0 \n1 1\n", {{1.0, "", {{0, 0}, {1, 1}}}}},    // trailing blank continues the list
        {"V 1.0 0 0 \nV 2.0 1 1\n", {}},                         // ... and "V" is no offset: reading stops
        {"V 1.0 0 0\r\nV 2.0 1 1\n", {}},                        // so does a carriage return
        {"P 1.0 3abc 4\n", {{1.0, "", {{3, 4}}}}},
        {"P 1.0 Mean_3x3 0 0 0 0\n", {{1.0, "Mean_3x3", {{0, 0}, {0, 0}}}}},
        {"P 1.0\nP 1.0 Name\n", {{1.0, "", {}}, {1.0, "", {}}}}, // terms without factors
        {"V 0.0 0 0\nV -0.0 1 0\nV 1 0 0\n", {{1.0, "", {{0, 0}}}}},
        {"VV 1 0 0\n", {}},                                      // the second V reads no weight
        {"V1.5 +2 -3\n", {{1.5, "", {{2, -3}}}}},
    };
    for (const Case& c : cases) {
        QuilTestRegistry reg;
        std::vector<Shape> got = shapeOf(reg.add(c.text));
        ASSERT_EQ(got.size(), c.terms.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].weight, c.terms[i].weight) << c.text;
            EXPECT_EQ(got[i].name, c.terms[i].name) << c.text;
            EXPECT_EQ(got[i].offsets, c.terms[i].offsets) << c.text;
        }
    }
}

TEST(QuilKERNEL2D, NamesModesAndCleaning)
{
    QuilTestRegistry reg;
    EXPECT_EQ(reg.add("NKirsch_0\n")->getName(), "Kirsch_0");
    EXPECT_EQ(reg.add("N First\nN\nSecond\n")->getName(), "Second");
    EXPECT_EQ(reg.add("V 1 0 0\nN")->getName(), "");

    QuilKERNEL2D* mr = reg.add("M 0.5\nR 0.25\n");
    EXPECT_TRUE(mr->isRank());
    EXPECT_FALSE(mr->isMorph());
    EXPECT_EQ(mr->getFraction(), 0.5);
    EXPECT_EQ(mr->getRankFactor(), 0.25);

    // A capital M inside free text starts a record whose number fails: reading ends there.
    QuilKERNEL2D* text = reg.add("V 1 0 0\nthis is More text\nV 2 0 0\n");
    EXPECT_TRUE(text->isMorph());
    EXPECT_EQ(text->getTerms().size(), 1u);

    // Weight-0 terms stay in an order statistic.
    EXPECT_EQ(reg.add("V 0.0 0 0\nV 1 0 0\nM 0.5\n")->getTerms().size(), 2u);
}

TEST(QuilKERNEL2D, NumbersIgnoreTheUserLocale)
{
    const char* old = setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may be missing; then the test is plain
    QuilTestRegistry reg;
    QuilKERNEL2D* k = reg.add("V 0.111111 0 0\nM 0.25\n");
    setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(k->getTerms().size(), 1u);
    EXPECT_EQ(k->getTerms()[0].weight, 0.111111);
    EXPECT_EQ(k->getFraction(), 0.25);
}

TEST(QuilKERNEL2D, OrderStatisticPositions)
{
    struct Case
    {
        int n;
        const char* fraction;
        int low, high;
        double wl, wh;
    } cases[] = {
        {9, "0.5", 4, 5, 1.0, 0.0},
        {9, "0.25", 2, 3, 1.0, 0.0},
        {9, "0.75", 6, 7, 1.0, 0.0},
        {4, "0.5", 1, 2, 0.5, 0.5},
        {4, "1.5", 3, 3, 1.0, 0.0},  // held to the top
        {4, "-0.5", 0, 1, 1.0, 0.0}, // held to the bottom
    };
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < c.n; ++i)
            text += "V 1.0 " + std::to_string(i) + " 0\n";
        text += std::string("M ") + c.fraction + "\n";
        QuilTestRegistry reg;
        QuilKERNEL2D* k = reg.add(text);
        EXPECT_EQ(k->getSelLow(), c.low) << c.n << " " << c.fraction;
        if (c.wh != 0.0) {
            EXPECT_EQ(k->getSelHigh(), c.high);
        }
        EXPECT_EQ(k->getWeightLow(), c.wl);
        EXPECT_EQ(k->getWeightHigh(), c.wh);
    }
}

// One row of values; the kernel's value at its first position.
double valueAt(const char* text, const std::vector<double>& row, int x = 0)
{
    QuilTestRegistry reg;
    QuilKERNEL2D* k = reg.add(text);
    reg.resolveAll();
    QuilDSP2D src((unsigned int)row.size(), 1);
    for (size_t i = 0; i < row.size(); ++i)
        src.set((int)i, 0, row[i]);
    double v = k->getFilter(src, x, 0);
    reg.clearCaches();
    return v;
}

TEST(QuilKERNEL2D, EvaluationModes)
{
    const std::vector<double> nine{0.9, 0.1, 0.5, 0.3, 0.7, 0.2, 0.8, 0.4, 0.6};
    std::string window;
    for (int i = 0; i < 9; ++i)
        window += "V 1.0 " + std::to_string(i) + " 0\n";
    EXPECT_EQ(valueAt((window + "M 0.5\n").c_str(), nine), 0.5);
    EXPECT_EQ(valueAt((window + "M 0.25\n").c_str(), nine), 0.3);
    EXPECT_EQ(valueAt((window + "M 1.0\n").c_str(), nine), 0.9);
    EXPECT_EQ(valueAt((window + "M 0.0\n").c_str(), nine), 0.1);
    EXPECT_EQ(valueAt("V 1 0 0\nV 1 1 0\nV 1 2 0\nV 1 3 0\nM 0.5\n", {0.4, 0.1, 0.8, 0.2}), 0.2 * 0.5 + 0.4 * 0.5);
    // A weight-0 term is the value 0.0 among the others.
    EXPECT_EQ(valueAt("V 0.0 0 0\nV 1 1 0\nM 0.0\n", {0.4, 0.3}), 0.0);
    // Products: a repeated offset squares, a factor without offsets is 1.0.
    EXPECT_EQ(valueAt("P 1.0 0 0 0 0\n", {0.5}), 0.25);
    EXPECT_EQ(valueAt("P 1.0 0 0 0 0 0 0\n", {0.5}), 0.125);
    EXPECT_EQ(valueAt("V 2.0\n", {0.5}), 2.0);
    // A K record without offsets is the constant weight; the kernel is not needed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(valueAt("N B\nV 3 0 0\nK 2.0 Unknown\n", {0.5}), 3.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "resolve(Unknown): NOTHING FOUND!!!\n");
    // Rank: count of rises of the running maximum.
    EXPECT_EQ(valueAt("V 1 0 0\nV 1 1 0\nV 1 2 0\nV 1 3 0\nR 0.25\n", {0.1, 0.2, 0.3, 0.4}), 0.75);
    EXPECT_EQ(valueAt("V 1 0 0\nV 1 1 0\nV 1 2 0\nV 1 3 0\nR 0.25\n", {0.5, 0.2, 0.3, 0.4}), 0.0);
    EXPECT_EQ(valueAt("V 1 0 0\nV 1 1 0\nV 1 2 0\nR 0.25\n", {0.1, 0.9, 0.3}), 0.25);
    // No terms at all: 0.0 in every mode.
    EXPECT_EQ(valueAt("M 0.5\n", {0.5}), 0.0);
    EXPECT_EQ(valueAt("R 1.0\n", {0.5}), 0.0);
}

TEST(QuilKERNEL2D, ReferencesAreEvaluatedOutsideTheImage)
{
    QuilTestRegistry reg;
    QuilKERNEL2D* inner = reg.add("N Inner\nV 1.0 1 0\n");
    QuilKERNEL2D* outer = reg.add("N Outer\nK 1.0 Inner -1 0\n");
    reg.resolveAll();
    QuilDSP2D src(2, 1);
    src.set(0, 0, 0.25);
    src.set(1, 0, 0.5);
    // Outer at x = 0 asks Inner at x = -1, which reads the input at x = 0.
    EXPECT_EQ(outer->getFilter(src, 0, 0), 0.25);
    EXPECT_EQ(inner->getFilter(src, -1, 0), 0.25);
    reg.clearCaches();
}

TEST(QuilKERNEL2D, RegistryResolvesByNameThenPath)
{
    QuilTestRegistry reg;
    QuilKERNEL2D* first = reg.add("N Kirsch_0\nV 1 0 0\n", "/k/first");
    QuilKERNEL2D* second = reg.add("N Kirsch_0\nV 2 0 0\n", "/k/second");
    QuilKERNEL2D* byPath = reg.add("N X\nK 1.0 /k/second 0 0\n");
    QuilKERNEL2D* lower = reg.add("N Y\nK 1.0 kirsch_0 0 0\n");
    QuilKERNEL2D* dup = reg.add("N Z\nK 1.0 Kirsch_0 0 0\n");
    testing::internal::CaptureStderr();
    reg.resolveAll();
    reg.resolveAll(); // resolves once
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "resolve(kirsch_0): NOTHING FOUND!!!\n");
    EXPECT_EQ(byPath->getTerms()[0].factors[0]->getKernel(), second);
    EXPECT_EQ(lower->getTerms()[0].factors[0]->getKernel(), nullptr);
    EXPECT_EQ(dup->getTerms()[0].factors[0]->getKernel(), first);
    EXPECT_EQ(reg.resolve("/k/first"), first);
}

TEST(QuilKERNEL2D, HostileFilesNeitherHangNorCrash)
{
    // Out-of-range numbers end the reading; the record in progress is dropped.
    const char* refused[] = {"V 1.0 99999999999 0\n", "V 1.0 0 -70000\n", "V 1e400 0 0\n", "P 1.0 99999999999 1\n",
        "V nan 0 0\n"};
    for (const char* t : refused) {
        QuilTestRegistry reg;
        EXPECT_TRUE(reg.add(t)->getTerms().empty()) << t;
    }

    // Too many offsets: reading stops at the cap.
    std::string many = "V 1.0";
    for (int i = 0; i < 20000; ++i)
        many += " 0 0";
    QuilTestRegistry big;
    EXPECT_TRUE(big.add(many)->getTerms().empty());

    // Cycles, directly and through others, are cut when resolving.
    QuilTestRegistry reg;
    QuilKERNEL2D* self = reg.add("N Self\nV 1.0 0 0\nK 1.0 Self 1 0\n");
    QuilKERNEL2D* a = reg.add("N A\nK 0.5 B -1 0\nV 1 0 0\n");
    reg.add("N B\nK 0.5 C 0 1\n");
    reg.add("N C\nK 0.5 A 1 1\nM 0.5\n");
    testing::internal::CaptureStderr();
    reg.resolveAll();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("resolve(Self)"), std::string::npos);
    EXPECT_NE(err.find("resolve(A)"), std::string::npos);
    QuilDSP2D src(3, 3);
    fillRandom(src, 1);
    QuilDSP2D res(3, 3);
    filterPlain(reg, self, src, res);
    filterPlain(reg, a, src, res);

    // A chain deeper than the limit is cut as well.
    QuilTestRegistry deep;
    for (int i = 0; i < 40; ++i)
        deep.add("N D" + std::to_string(i) + "\nK 1.0 D" + std::to_string(i + 1) + " 0 0\n");
    deep.add("N D40\nV 1 0 0\n");
    testing::internal::CaptureStderr();
    deep.resolveAll();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too deeply"), std::string::npos);

    // NaN from inf - inf passes through sums and order statistics without harm.
    QuilTestRegistry nan;
    nan.add("N Big\nV 1e308 0 0\nV 1e308 0 0\n");
    QuilKERNEL2D* n = nan.add("N Nan\nK 1.0 Big 0 0\nK -1.0 Big 0 0\nV 1 0 0\nV 1 1 0\nM 0.5\n");
    nan.resolveAll();
    filterPlain(nan, n, src, res);
}

TEST(QuilKERNEL2D, FilesLargerThanOneMebibyteAreNotLoaded)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/big";
    {
        std::ofstream out(path.toStdString());
        out << "N Big\nV 1 0 0\n" << std::string(1100000, '#');
    }
    QuilTestRegistry reg;
    QuilKERNEL2D* k = new QuilKERNEL2D(path, &reg);
    testing::internal::CaptureStderr();
    k->load(path);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than 1 MiB"), std::string::npos);
    EXPECT_EQ(k->getName(), "");
    QuilKERNEL2D* missing = new QuilKERNEL2D(dir.path() + "/none", &reg);
    missing->load(dir.path() + "/none");
    EXPECT_TRUE(missing->getTerms().empty());
}
