// The undo copy of one edit on a 4000 x 3000 image with its three masks: in
// the steady state the ring is full and the new state reuses the buffer of
// the state it drops. "TenEdits" runs the first ten edits of a window once,
// for a peak-memory reading under /usr/bin/time -v.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "PixelBuffer.h"
#include "Undo.h"
#include "UndoStates.h"

namespace {
constexpr int Width = 4000, Height = 3000;

PixelBuffer* Edited()
{
    static PixelBuffer* image = [] {
        PixelBuffer* p = new PixelBuffer(Width, Height, 32, true, true, true);
        for (int y = 0; y < Height; ++y) {
            Pixel* row = reinterpret_cast<Pixel*>(p->GetPixelAddress(0, y));
            for (int x = 0; x < Width; ++x)
                row[x] = (unsigned)(x * 7 + y * 13) & 0xFFFFFF;
        }
        return p;
    }();
    return image;
}

void BM_UndoCopyFullRing(benchmark::State& state)
{
    PixelBuffer* image = Edited();
    UndoStates ring;
    for (int i = 0; i < UndoStates::Capacity; ++i)
        ring.SaveBufferToUndo(image);
    for (auto _ : state) {
        image->SetRaw(0, 0, image->Get(0, 0) + 1); // an edit
        ring.SaveBufferToUndo(image);
    }
}
BENCHMARK(BM_UndoCopyFullRing)->Unit(benchmark::kMillisecond);

// The whole recording step of the history: the copy and the ten thumbnails.
void BM_UndoHistorySave(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    PixelBuffer* image = Edited();
    Undo history(nullptr, nullptr);
    for (int i = 0; i < UndoStates::Capacity; ++i)
        history.SaveBufferToUndo(image);
    for (auto _ : state) {
        image->SetRaw(0, 0, image->Get(0, 0) + 1);
        history.SaveBufferToUndo(image);
    }
}
BENCHMARK(BM_UndoHistorySave)->Unit(benchmark::kMillisecond);

// After an undo the new state lands on the redo state and reuses it.
void BM_UndoCopyAfterUndo(benchmark::State& state)
{
    PixelBuffer* image = Edited();
    UndoStates ring;
    for (int i = 0; i < 5; ++i)
        ring.SaveBufferToUndo(image);
    bool sizeChanged;
    for (auto _ : state) {
        ring.StepBack(image, sizeChanged);
        ring.SaveBufferToUndo(image);
    }
}
BENCHMARK(BM_UndoCopyAfterUndo)->Unit(benchmark::kMillisecond);

void BM_UndoRestore(benchmark::State& state)
{
    PixelBuffer* image = Edited();
    UndoStates ring;
    ring.SaveBufferToUndo(image);
    ring.SaveBufferToUndo(image);
    bool sizeChanged;
    for (auto _ : state) {
        ring.StepBack(image, sizeChanged);
        ring.StepForward(image, sizeChanged);
    }
}
BENCHMARK(BM_UndoRestore)->Unit(benchmark::kMillisecond);

void BM_TenEdits(benchmark::State& state)
{
    PixelBuffer* image = Edited();
    for (auto _ : state) {
        UndoStates ring;
        for (int i = 0; i < 10; ++i) {
            image->SetRaw(i, 0, (unsigned)i);
            ring.SaveBufferToUndo(image);
        }
    }
}
BENCHMARK(BM_TenEdits)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
