/*
 * Plans a tree of QuilKERNEL2D references into a flat list of nodes and evaluates it tile by tile.
 * plan walks the references once and turns each kernel into a Node whose factors point at earlier
 * nodes or at the input. It then pushes margins down from the top node, so each node knows how far
 * beyond a tile it must be computed. fitTile checks a tile size against the per-thread memory
 * budget and the sample limit. Each run overload builds Channel records for runChannels, which
 * hands tile tasks to the worker pool.
 */
#include "QuilENGINE2D.h"

#include "QuilDSP2D.h"
#include "QuilENGINE2DWorker.h"
#include "QuilKERNEL2D.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <unordered_map>

QuilENGINE2D::QuilENGINE2D(QuilKERNEL2D* top, int tile)
{
    // With tile 0, the sizes 128, 32 and 8 are tried in turn and the first within both limits is
    // kept; a given tile is tried alone. Short-circuiting means nothing is fitted after a failed
    // plan.
    valid = top && plan(top) && (tile > 0 ? fitTile(tile) : (fitTile(128) || fitTile(32) || fitTile(8)));
}

bool QuilENGINE2D::plan(QuilKERNEL2D* top)
{
    // Post-order walk: every kernel after the kernels it refers to.
    std::unordered_map<QuilKERNEL2D*, int> index;
    std::unordered_map<QuilKERNEL2D*, bool> onPath;
    std::vector<QuilKERNEL2D*> order;
    bool cycle = false;
    // index marks kernels already placed, so a kernel shared by several parents becomes a single
    // node. onPath marks the kernels on the current chain; meeting one of them again, or going
    // deeper than 64, counts as a cycle and planning fails.
    std::function<void(QuilKERNEL2D*, int)> visit = [&](QuilKERNEL2D* k, int depth) {
        if (cycle || index.count(k))
            return;
        if (onPath[k] || depth > 64) {
            cycle = true;
            return;
        }
        onPath[k] = true;
        for (const auto& t : k->getTerms())
            for (const auto& f : t.factors)
                if (f->getKernel())
                    visit(f->getKernel(), depth + 1);
        onPath[k] = false;
        index[k] = (int)order.size();
        order.push_back(k);
    };
    visit(top, 0);
    if (cycle)
        return false;

    // Nodes take their post-order positions, so every factor's source index is lower than its own
    // node's index and the top kernel comes last.
    nodes.resize(order.size());
    for (size_t n = 0; n < order.size(); ++n) {
        QuilKERNEL2D* k = order[n];
        Node& node = nodes[n];
        for (const auto& t : k->getTerms()) {
            if (t.factors.empty())
                continue;
            Term term{t.weight, {}};
            for (const auto& f : t.factors)
                term.factors.push_back({f->getKernel() ? index[f->getKernel()] : -1, f->getOffsets()});
            node.terms.push_back(std::move(term));
        }
        node.selLow = k->getSelLow();
        node.selHigh = k->getSelHigh();
        node.weightLow = k->getWeightLow();
        node.weightHigh = k->getWeightHigh();
        node.rankFactor = k->getRankFactor();
        // A morph with fraction 1.0 becomes a maximum, 0.0 a minimum, and any other fraction an
        // order statistic at selLow.
        if (k->isMorph())
            node.mode = k->getFraction() == 1.0 ? Maximum : k->getFraction() == 0.0 ? Minimum : Select;
        else
            node.mode = k->isRank() ? Rank : Sum;
    }

    for (Node& node : nodes) {
        // Only factors with offsets read a source, so only they are listed. The set sorts and
        // deduplicates, and evaluate converts exactly these sources to doubles.
        std::set<int> sources;
        for (const Term& t : node.terms)
            for (const Factor& f : t.factors)
                if (!f.offsets.empty())
                    sources.insert(f.source);
        node.sources.assign(sources.begin(), sources.end());
        planWindow(node);
        // A node is linear only when it sums and every term is one factor with one sample.
        node.linear = node.mode == Sum;
        for (const Term& t : node.terms) {
            node.linear = node.linear && t.factors.size() == 1 && t.factors[0].offsets.size() == 1;
            node.weights.push_back(t.weight);
        }
        if (node.linear)
            for (size_t t = 0; t < node.terms.size(); ++t) {
                const Factor& f = node.terms[t].factors[0];
                const Factor* g = t > 0 ? &node.terms[t - 1].factors[0] : nullptr;
                // For example, terms sampling (0,0) then (0,1) in the same source are chained;
                // (0,0) then (1,0) are not.
                node.chained.push_back(g && g->source == f.source && g->offsets[0].first == f.offsets[0].first
                    && g->offsets[0].second + 1 == f.offsets[0].second);
            }
    }

    // Reach: parents before the kernels they refer to, the top kernel covering the tile.
    nodes.back().used = true;
    // Walking from the top down finishes every parent before its children, which have lower
    // indices. A sample at dx reaches dx further right and dx less far left: parent margins 0 with
    // offset (-1,0) give the child left 1 and right -1. Several samples keep the widest reach, and
    // nodes never reached stay unused.
    for (size_t n = nodes.size(); n-- > 0;) {
        const Node& parent = nodes[n];
        if (!parent.used)
            continue;
        for (const Term& t : parent.terms)
            for (const Factor& f : t.factors)
                for (auto [dx, dy] : f.offsets) {
                    Node& child = f.source < 0 ? input : nodes[f.source];
                    long long l = parent.left - dx, r = parent.right + dx;
                    long long u = parent.top - dy, b = parent.bottom + dy;
                    if (!child.used) {
                        child.left = l, child.right = r, child.top = u, child.bottom = b;
                        child.used = true;
                    } else {
                        child.left = std::max(child.left, l), child.right = std::max(child.right, r);
                        child.top = std::max(child.top, u), child.bottom = std::max(child.bottom, b);
                    }
                }
    }
    return true;
}

void QuilENGINE2D::planWindow(Node& node)
{
    // Only maximum, minimum and select nodes can take a byte path. Every term must be one
    // weight-1.0 sample of the first term's source; otherwise window stays false.
    if (node.mode == Sum || node.mode == Rank || node.terms.empty())
        return;
    const int src = node.terms[0].factors[0].source;
    std::map<std::pair<int, int>, int> count;
    for (const Term& t : node.terms) {
        if (t.weight != 1.0 || t.factors.size() != 1 || t.factors[0].offsets.size() != 1 || t.factors[0].source != src)
            return;
        node.windowOffsets.push_back(t.factors[0].offsets[0]);
        count[t.factors[0].offsets[0]]++;
    }
    // Moving from column x to x + 1 adds the sample at x + p as often as p - (1, 0)
    // occurs and removes it as often as p occurs.
    std::map<std::pair<int, int>, int> step;
    // For offsets (-1,0), (0,0) and (1,0), the steps come out as (-1,0) with -1 and (2,0) with +1.
    // The middle counts cancel to zero and are dropped below.
    for (auto [o, c] : count) {
        step[o] -= c;
        step[{o.first + 1, o.second}] += c;
    }
    for (auto [p, c] : step)
        if (c != 0)
            node.windowSteps.push_back({p, c});
    node.rx0 = node.rx1 = count.begin()->first.first;
    node.ry0 = node.ry1 = count.begin()->first.second;
    for (auto [o, c] : count) {
        node.rx0 = std::min(node.rx0, o.first), node.rx1 = std::max(node.rx1, o.first);
        node.ry0 = std::min(node.ry0, o.second), node.ry1 = std::max(node.ry1, o.second);
    }
    // full holds when every offset inside the bounding box occurs, for example nine distinct
    // offsets over a 3 x 3 box; only then is the extreme taken separably.
    const bool full = (long long)count.size() == (long long)(node.rx1 - node.rx0 + 1) * (node.ry1 - node.ry0 + 1);
    node.rectangle = (node.mode == Maximum || node.mode == Minimum) && full;
    node.median9 = node.mode == Select && full && node.windowOffsets.size() == 9 && count.size() == 9
        && node.rx1 - node.rx0 == 2 && node.ry1 - node.ry0 == 2 && node.selLow == 4 && node.weightHigh == 0.0;
    // Batcher's odd-even merge sort for the next power of two; comparators that
    // reach past the last sample only meet padding and are left out.
    const int n = (int)node.windowOffsets.size();
    // At most 16 samples, the size of the fixed arrays the network runners use.
    if (node.mode == Select && n <= 16) {
        const Batcher all = batcher(n);
        node.network.assign(all.c, all.c + all.size);
        // Only the positions read afterwards matter: a comparator that moves no
        // value towards them is left out, which changes none of those values.
        std::vector<char> needed((size_t)n, 0);
        needed[(size_t)node.selLow] = 1;
        if (node.weightHigh != 0.0)
            needed[(size_t)node.selHigh] = 1;
        std::vector<std::pair<int, int>> kept;
        // Walking backwards, a comparator is kept when either of its positions is still needed.
        // Both positions then become needed, since the value there may have come through either.
        for (size_t c = node.network.size(); c-- > 0;) {
            const auto [a, b] = node.network[c];
            if (needed[(size_t)a] || needed[(size_t)b]) {
                needed[(size_t)a] = needed[(size_t)b] = 1;
                kept.push_back(node.network[c]);
            }
        }
        node.network.assign(kept.rbegin(), kept.rend());
    }
    // Set only after every check above has passed.
    node.window = true;
    node.windowSource = src;
}

size_t QuilENGINE2D::scratchBytes(int tile) const
{
    // A used node's plane is the tile widened by its margins; for example, tile 128 with margin 1
    // on each side is 130 x 130 doubles.
    auto plane = [tile](const Node& n) -> double {
        return n.used ? (double)(tile + n.left + n.right) * (double)(tile + n.top + n.bottom) : 0.0;
    };
    double doubles = plane(input);
    size_t widest = (size_t)tile, most = 1;
    for (const Node& n : nodes) {
        doubles += plane(n);
        if (n.used) {
            widest = std::max(widest, (size_t)(tile + n.left + n.right));
            most = std::max(most, n.terms.size());
        }
    }
    // Row buffers: the widest plane row, once per term of the node with the most terms plus four
    // more.
    doubles += (double)widest * (double)(most + 4);
    // Every plane may also be held as bytes.
    double bytes = doubles * (sizeof(double) + 1);
    // An estimate past 1e18 becomes the largest size_t, which always exceeds the budget and avoids
    // an out-of-range conversion.
    return bytes > 1e18 ? (size_t)-1 : (size_t)bytes;
}

double QuilENGINE2D::samplesPerPixel(int tile) const
{
    double samples = 0.0;
    for (const Node& n : nodes) {
        if (!n.used)
            continue;
        // A term or factor without samples still costs a pass over the row, so
        // thousands of constant terms count like thousands of samples.
        double own = 0.0;
        for (const Term& t : n.terms)
            for (const Factor& f : t.factors)
                own += (double)std::max<size_t>(f.offsets.size(), 1);
        // Each node's samples are scaled by its plane's area over the tile's. A 3 x 3 sum with
        // zero margins counts 9; a margin of 1 on 128-pixel tiles adds about 3 percent.
        samples += own * (double)(tile + n.left + n.right) * (double)(tile + n.top + n.bottom) / ((double)tile * tile);
    }
    return samples;
}

bool QuilENGINE2D::fitTile(int size)
{
    // On failure tileSize keeps its previous value, so the constructor can go on to a smaller
    // size.
    if (scratchBytes(size) > ScratchBudget || samplesPerPixel(size) > MaxSamplesPerPixel)
        return false;
    tileSize = size;
    return true;
}

bool QuilENGINE2D::run(const QuilDSP2D& source, QuilDSP2D& result, unsigned int threads) const
{
    // Only the sizes are compared; the result is written through its data pointer.
    if (result.getWidth() != source.getWidth() || result.getHeight() != source.getHeight())
        return false;
    Channel c;
    c.in = source.getData();
    c.out = result.getData();
    c.width = source.getWidth();
    c.height = source.getHeight();
    return runChannels(&c, 1, threads);
}

bool QuilENGINE2D::run(const unsigned char* source, unsigned char* result, long long width, long long height,
    unsigned int threads) const
{
    const unsigned char* sources[1] = {source};
    unsigned char* results[1] = {result};
    return run(sources, results, 1, width, height, 1, threads);
}

bool QuilENGINE2D::run(const unsigned char* const source[], unsigned char* const result[], int channels,
    long long width, long long height, int sourceStep, unsigned int threads) const
{
    // A negative channel count gives an empty list, which runChannels treats as nothing to do; a
    // step below 1 is read as 1.
    std::vector<Channel> cs((size_t)std::max(channels, 0));
    for (int i = 0; i < channels; ++i) {
        cs[i].inBytes = source[i];
        cs[i].inStep = std::max(sourceStep, 1);
        cs[i].outBytes = result[i];
        cs[i].width = width;
        cs[i].height = height;
    }
    return runChannels(cs.data(), channels, threads);
}

void QuilENGINE2D::ReleaseScratch()
{
    Worker::ReleaseScratch();
}

namespace {
std::atomic<unsigned long long> g_Runs{0};
}

// The tiles of all channels are the tasks of one run of the worker pool.
bool QuilENGINE2D::runChannels(const Channel* cs, int channels, unsigned int threads) const
{
    if (!valid)
        return false;
    if (channels <= 0)
        return true;
    // Every channel is taken to have the first channel's size.
    const long long W = cs[0].width, H = cs[0].height;
    if (W <= 0 || H <= 0)
        return true;
    // Ceiling division: 300 pixels across with 128-pixel tiles give 3 tile columns, the last one
    // 44 pixels wide.
    const long long tilesX = (W + tileSize - 1) / tileSize, tilesY = (H + tileSize - 1) / tileSize;
    WorkerPool& pool = WorkerPool::Instance();
    // Zero asks for the whole pool; an explicit count is capped at 1024.
    const int workers = threads == 0 ? pool.Size() : (int)std::min<unsigned int>(threads, 1024);
    // Each run takes a fresh number, so a Worker can recognise the first task of this run on its
    // thread and decide there whether to keep that thread's scratch.
    const unsigned long long run = ++g_Runs;
    // One task does every channel of one tile, so that the pixels of a tile
    // read in place come from the cache for the second and third channel.
    return pool.Run(tilesX * tilesY, workers, [&](long long t, int) {
        // Tasks go along rows of tiles: with 3 tile columns, t = 5 is column 2 of row 1.
        const long long tx = (t % tilesX) * tileSize, ty = (t / tilesX) * tileSize;
        // Each task's Worker borrows the scratch of the thread it runs on.
        Worker worker(*this, run);
        for (int k = 0; k < channels; ++k)
            worker.tile(cs[k], tx, ty, std::min<long long>(tileSize, W - tx), std::min<long long>(tileSize, H - ty));
    });
}
