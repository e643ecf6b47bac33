#ifndef TESSEL_QUILENGINE2DWORKER_H
#define TESSEL_QUILENGINE2DWORKER_H

#include "QuilENGINE2D.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// Batcher's odd-even merge sort of n values (the comparators of the next power
// of two that stay within n), known when compiling for the common window
// sizes. The planner keeps those a selection needs; the worker runs them.
struct Batcher
{
    std::pair<int, int> c[64]{};
    int size = 0;
};
constexpr Batcher batcher(int n)
{
    Batcher b;
    int size = 1;
    while (size < n)
        size *= 2;
    for (int p = 1; p < size; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k < size; j += 2 * k)
                for (int i = 0; i < std::min(k, size - j - k); ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
                        b.c[b.size++] = {i + j, i + j + k};
    return b;
}

// The evaluation of the engine's plan on one thread: for each tile, the input
// over the reach of every node, then each node used into a plane covering the
// tile and its margins, referred nodes first, and the top node written out.
// Constructed per task; the planes live in the thread's scratch, which stays
// from run to run.
class QuilENGINE2D::Worker
{
public:
    Worker(const QuilENGINE2D& e, unsigned long long run);
    // Evaluates the plan over one tile of the channel into its output.
    void tile(const Channel& channel, long long tx, long long ty, long long tw, long long th);
    // Every thread drops its working memory at its next run.
    static void ReleaseScratch();
private:
    // Working memory of one thread, kept from run to run.
    struct Scratch;
    static thread_local Scratch t_Scratch;

    static size_t slotOf(int src);
    const Rect& rectOf(int src) const;
    std::vector<double>& doublesOf(int src);
    static void toChannels(const double* v, unsigned char* out, long long w);
    void fillInput(const Rect& r);
    void ensureDoubles(int src);
    const double* sourceRow(int src, long long x, long long y);
    static void addScaled(double* __restrict out, const double* __restrict s, double weight, size_t w);
    static void multiply(double* __restrict out, const double* __restrict s, size_t w);
    void termRow(const Term& t, long long x0, long long y, long long w, double* out);
    const unsigned char* channelBytes(int src);
    // Byte windows are computed over the whole tile at once: in the source plane
    // the sample at offset (dx, dy) of every pixel lies the same distance from
    // the pixel, so each offset is one contiguous run of `span` bytes that holds
    // row y of the result at y * sr.w (the few columns between rows are computed
    // and dropped).
    struct Flat
    {
        long long base, span, stride;
    };
    Flat flat(const Node& n, int node) const;
    void keepRows(int node, const unsigned char* from, long long stride);
    void sortRows(const Node& n, int node, const unsigned char* src);
    void extremeRows(const Node& n, int node, const unsigned char* src);
    void histogramRows(const Node& n, int node, const unsigned char* b, bool toBytes);
    bool evaluateWindow(const Node& n, int node);
    void linearRow(const Node& n, long long y, size_t from, size_t w, double* out);
    void evaluate(int node);
    template <class Better>
    static void keepIf(double* __restrict out, const double* __restrict v, size_t w, Better better);
    void combine(const Node& n, size_t nt, size_t w, double* out);

    const QuilENGINE2D& e;
    Scratch& s;
    const Channel* c = nullptr;
    std::vector<Rect> rects;
    Rect inputRect{0, 0, 0, 0};
};

#endif
