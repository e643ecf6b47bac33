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
// QuilKERNEL2D::getFilter, so the results are bit for bit the same; tiles run
// on all cores and memory stays bounded by the tile planes.
class QuilENGINE2D
{
public:
    // tile 0 picks the tile size from the memory budget.
    explicit QuilENGINE2D(QuilKERNEL2D* top, int tile = 0);

    // False when the kernel's references cannot be planned (a cycle) or its
    // planes would not fit the memory budget; run then does nothing.
    bool isValid() const { return valid; }
    // Evaluates the kernel at every position of source into result (same size).
    // threads 0 uses every core.
    bool run(const QuilDSP2D& source, QuilDSP2D& result, unsigned int threads = 0) const;

    static constexpr size_t ScratchBudget = 48u << 20; // bytes per worker thread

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
        // Window rank filters over one source can take the exact histogram path.
        bool window = false;
        int windowSource = -1;
        long long wx0 = 0, wy0 = 0, wx1 = 0, wy1 = 0;
        int rankIndex = 0; // position in sorted order for Maximum/Minimum/Select windows
    };
    struct Rect
    {
        long long x0, y0, w, h;
    };
    class Worker;

    bool plan(QuilKERNEL2D* top);
    bool fitTile(int size);
    size_t scratchBytes(int tile) const;

    std::vector<Node> nodes; // referred kernels first, the top kernel last
    Node input;              // reach of the input channel
    int tileSize = 0;
    bool valid = false;
};

#endif
