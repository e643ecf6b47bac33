// Kernel text: up to four kernels separated by "|", referring to each other
// by name. Each is parsed and resolved; where the fast engine takes a kernel,
// its result on a small random channel must be bit for bit the plain
// evaluator's.
#include "FuzzSupport.h"
#include "QuilDSP2D.h"
#include "QuilENGINE2D.h"
#include "QuilKERNEL2D.h"
#include "QuilKERNEL_MANAGER.h"

#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

namespace {

// Owns the kernels made from the input.
class Registry : public QuilKERNEL_MANAGER
{
public:
    ~Registry() override
    {
        for (unsigned int i = 0; i < GetCount(); ++i)
            delete GetIndex(i);
    }
};

void Compare(Registry& registry, QuilKERNEL2D* kernel, unsigned int width, unsigned int height, unsigned int seed)
{
    QuilENGINE2D engine(kernel, 4);
    if (!engine.isValid())
        return;
    QuilDSP2D source(width, height), plain(width, height), fast(width, height);
    std::mt19937 random(seed);
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            source.set(x, y, (double)(random() % 256) / 255.0);
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            kernel->filter(source, plain, x, y);
    registry.clearCaches();
    if (!engine.run(source, fast, 1))
        FuzzSupport::Fail("a valid engine refused to run");
    for (unsigned int i = 0; i < plain.getCount(); ++i) {
        double a = plain.getData()[i], b = fast.getData()[i];
        if (!(a == b || (a != a && b != b))) {
            fprintf(stderr, "at %u,%u: plain %.17g, fast %.17g\n", i % width, i / width, a, b);
            FuzzSupport::Fail("the fast engine differs from the plain evaluation");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Registry registry;
    std::vector<QuilKERNEL2D*> kernels;
    while (kernels.size() < 4) {
        size_t bar = text.find('|');
        QuilKERNEL2D* kernel = new QuilKERNEL2D(QString(), &registry);
        kernel->parse(text.substr(0, bar));
        kernels.push_back(kernel);
        if (bar == std::string_view::npos)
            break;
        text.remove_prefix(bar + 1);
    }
    registry.resolveAll();
    unsigned int seed = 1;
    for (QuilKERNEL2D* kernel : kernels) {
        Compare(registry, kernel, 9, 7, seed++);
        Compare(registry, kernel, 1, 1, seed++);
    }
    return 0;
}
