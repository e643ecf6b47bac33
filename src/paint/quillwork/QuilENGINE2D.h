#ifndef TESSEL_QUILENGINE2D_H
#define TESSEL_QUILENGINE2D_H

#include <cstddef>
#include <utility>
#include <vector>

class QuilDSP2D;
class QuilKERNEL2D;

// The fast evaluation of a resolved kernel over a whole channel. The image is
// cut into tiles; per tile every kernel reached through references is computed
// once per position into a dense plane covering the tile and the margin its
// referring kernels sample, then the top kernel from those planes. Each value
// is formed with the same operations in the same order as
// QuilKERNEL2D::getFilter, so the results are bit for bit the same; where a
// shortcut is taken (order statistics of channel values found on their bytes)
// the code says why it is exact. Tiles are the tasks of the program's worker
// pool; each thread keeps its tile planes from run to run, and memory stays
// bounded by them.
class QuilENGINE2D
{
public:
    // tile 0 picks the tile size from the memory budget.
    explicit QuilENGINE2D(QuilKERNEL2D* top, int tile = 0);

    // False when the kernel's references cannot be planned (a cycle), its planes
    // would not fit the memory budget or it needs too many samples per pixel; run
    // then does nothing.
    bool isValid() const { return valid; }
    // Evaluates the kernel at every position of source into result (same size).
    // threads 0 uses every thread of the worker pool. False when the kernel is not
    // valid or a worker failed (out of memory); the result is then incomplete.
    bool run(const QuilDSP2D& source, QuilDSP2D& result, unsigned int threads = 0) const;
    // The same on 8-bit channel values: the input reads c / 255.0, and each result v
    // is stored as the channel trunc(v x 255.0) held to 0..255 (0 for not a number).
    bool run(const unsigned char* source, unsigned char* result, long long width, long long height,
        unsigned int threads = 0) const;
    // Several channels of one size at once, for example red, green and blue; the
    // samples of a source row lie sourceStep bytes apart (4 to read one channel
    // of 32-bit pixels in place).
    bool run(const unsigned char* const source[], unsigned char* const result[], int channels, long long width,
        long long height, int sourceStep = 1, unsigned int threads = 0) const;
    // Every thread drops the working memory it keeps from run to run, at its next
    // run: the state of a fresh process.
    static void ReleaseScratch();
    static unsigned char channelOf(double v)
    {
        double s = v * 255.0;
        s = s > 0.0 ? s : 0.0; // negative or not a number
        s = s < 255.0 ? s : 255.0;
        return (unsigned char)(int)s;
    }

    static constexpr size_t ScratchBudget = 48u << 20; // bytes per worker thread
    // A kernel that needs more samples per pixel, its references included, would
    // keep the program busy for hours on a large image; the library needs a few hundred.
    static constexpr double MaxSamplesPerPixel = 8192.0;

private:
    struct Factor
    {
        int source; // -1: the input channel, else a node index
        std::vector<std::pair<int, int>> offsets;
    };
    struct Term
    {
        double weight;
        std::vector<Factor> factors;
    };
    enum Mode { Sum, Maximum, Minimum, Select, Rank };
    struct Node
    {
        Mode mode;
        std::vector<Term> terms;
        int selLow, selHigh;
        double weightLow, weightHigh, rankFactor;
        // How far the node's plane reaches beyond the tile on each side (may be negative).
        long long left = 0, top = 0, right = 0, bottom = 0;
        bool used = false;
        std::vector<int> sources; // read by the node's terms: -1 the input, else node indices
        // An order statistic whose every term is one sample of one source with
        // weight 1.0 picks one of those samples. Over 8-bit channel values it is
        // found with a sliding histogram: the sample offsets, and the changes of
        // the sample multiset from one column to the next.
        bool linear = false; // a sum of single samples
        std::vector<double> weights;
        // Per term of a linear node: it samples the row below the previous
        // term's sample, in the same source and column (a window read down its
        // columns), so rows processed together share their loads.
        std::vector<char> chained;
        bool window = false;
        int windowSource = -1;
        std::vector<std::pair<int, int>> windowOffsets;
        std::vector<std::pair<std::pair<int, int>, int>> windowSteps;
        // Small windows sort their samples with a network of compare-exchanges,
        // run on whole rows at once.
        std::vector<std::pair<int, int>> network;
        // A maximum or minimum over a full rectangle of offsets is separable.
        bool rectangle = false;
        int rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
        // The median of a 3 x 3 square of samples, each once.
        bool median9 = false;
    };
    struct Rect
    {
        long long x0, y0, w, h;
    };
    // Whole-channel input and output, as doubles or as 8-bit channel values.
    struct Channel
    {
        const double* in = nullptr;
        const unsigned char* inBytes = nullptr;
        long long inStep = 1; // bytes from one sample of inBytes to the next
        double* out = nullptr;
        unsigned char* outBytes = nullptr;
        long long width = 0, height = 0;
    };
    class Worker;

    bool runChannels(const Channel* channels, int count, unsigned int threads) const;

    bool plan(QuilKERNEL2D* top);
    static void planWindow(Node& node);
    bool fitTile(int size);
    size_t scratchBytes(int tile) const;
    double samplesPerPixel(int tile) const;

    std::vector<Node> nodes; // referred kernels first, the top kernel last
    Node input;              // reach of the input channel
    int tileSize = 0;
    bool valid = false;
};

#endif
