/*
 * Keeps the loaded kernels in loading order and binds the kernel references inside their factors.
 * checkin appends a kernel and marks the set as needing work. resolveAll then runs once per
 * change: each kernel resolves its factors through resolve, which matches a kernel name or file
 * path, and breakCycles unbinds any reference that would make evaluation recurse without end or
 * too deeply. clearCaches passes the cache reset on to every kernel.
 */
#include "QuilKERNEL_MANAGER.h"

#include "QuilKERNEL2D.h"

#include <QFile>
#include <cstdio>
#include <unordered_map>

// The name argument is unused; lookups later go by the kernel's own name and file path.
void QuilKERNEL_MANAGER::checkin(QString&, QuilKERNEL2D* kernel)
{
    AddTail(kernel);
    needsResolving = true;
}

void QuilKERNEL_MANAGER::resolveAll()
{
    if (!needsResolving)
        return;
    // Cleared before the work, so only a checkin made after this run makes the next call resolve
    // again.
    needsResolving = false;
    for (unsigned int i = 0; i < GetCount(); ++i)
        GetIndex(i)->resolve();
    // Runs after every kernel has bound its factors, so the walk sees the whole reference graph.
    breakCycles();
}

QuilKERNEL2D* QuilKERNEL_MANAGER::resolve(const QString& name)
{
    for (unsigned int i = 0; i < GetCount(); ++i) {
        QuilKERNEL2D* k = GetIndex(i);
        // The first match in loading order wins, so a name used twice always binds to the earliest
        // loaded kernel.
        if (k->getName() == name || k->getFileName() == name)
            return k;
    }
    // The name comes from a file: control characters are not passed to the terminal.
    QByteArray text = name.toLocal8Bit();
    for (char& c : text)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    fprintf(stderr, "resolve(%s): NOTHING FOUND!!!\n", text.constData());
    return nullptr;
}

void QuilKERNEL_MANAGER::clearCaches()
{
    for (unsigned int i = 0; i < GetCount(); ++i)
        GetIndex(i)->clearCache();
}

// A reference that closes a cycle, or makes a chain deeper than MaxDepth, would
// make evaluation recurse without end: it is left unresolved, so that factor
// reads the input channel like any other unresolved reference.
void QuilKERNEL_MANAGER::breakCycles()
{
    // Depth-first walk with three states. height holds the longest chain of kernels from a kernel
    // downward, itself included.
    enum State { Fresh, Active, Done };
    std::unordered_map<QuilKERNEL2D*, State> state;
    std::unordered_map<QuilKERNEL2D*, int> height;
    struct Frame
    {
        QuilKERNEL2D* kernel;
        size_t term, factor;
    };
    for (unsigned int i = 0; i < GetCount(); ++i) {
        QuilKERNEL2D* root = GetIndex(i);
        if (state[root] != Fresh)
            continue;
        // Each frame holds the next term and factor still to visit, so the walk needs no native
        // recursion.
        std::vector<Frame> stack{{root, 0, 0}};
        state[root] = Active;
        height[root] = 1;
        while (!stack.empty()) {
            // Fetched afresh on every pass because push_back below can move the frames and leave
            // an old reference dangling.
            Frame& fr = stack.back();
            auto& terms = fr.kernel->getTerms();
            if (fr.term >= terms.size()) {
                state[fr.kernel] = Done;
                int h = height[fr.kernel];
                stack.pop_back();
                if (!stack.empty())
                    height[stack.back().kernel] = std::max(height[stack.back().kernel], h + 1);
                continue;
            }
            auto& factors = terms[fr.term].factors;
            if (fr.factor >= factors.size()) {
                ++fr.term;
                fr.factor = 0;
                continue;
            }
            QuilKFactor* f = factors[fr.factor++].get();
            QuilKERNEL2D* target = f->getKernel();
            if (!target)
                continue;
            State s = state[target];
            const char* why = nullptr;
            // An Active target is still on the stack, so following it would return to a kernel
            // being visited.
            if (s == Active)
                why = "forms a cycle";
            else if (s == Done && stack.size() + (size_t)height[target] > (size_t)MaxDepth)
                why = "is nested too deeply";
            else if (s == Fresh && stack.size() >= (size_t)MaxDepth)
                why = "is nested too deeply";
            if (why) {
                // With no kernel bound, QuilKFactor::get samples the input channel instead.
                f->setKernel(nullptr);
                fprintf(stderr, "resolve(%s): reference %s, the input is read instead\n",
                    f->getName().toLocal8Bit().constData(), why);
                continue;
            }
            // A finished kernel is not walked again; only its height is carried up.
            if (s == Done) {
                height[fr.kernel] = std::max(height[fr.kernel], height[target] + 1);
                continue;
            }
            state[target] = Active;
            height[target] = 1;
            stack.push_back({target, 0, 0});
        }
    }
}
