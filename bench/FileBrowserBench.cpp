// The document browser on a directory of 2,000 documents of a 640 x 480
// photograph each: the time from "read the directory" to the first paint of
// the thumbnail grid, and to the moment every visible cell shows its
// document's own thumbnail. Also the cost of reading one document's
// thumbnail, which is what makes reading them all up front too slow.
#include <random>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchApplication.h"

#include "FileLoader.h"
#include "IconBox.h"
#include "PixelBuffer.h"
#include "QUFileIcon.h"
#include "QUFileIconWidget.h"
#include "ScrollIconBox.h"

namespace {
constexpr int k_Documents = 2000;

QString Directory()
{
    static QTemporaryDir* dir = nullptr;
    if (!dir) {
        dir = new QTemporaryDir;
        PixelBuffer image(640, 480, 32, true, true, true);
        std::mt19937 rng(7);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                image.SetRaw(x, y, (rng() & 0x3F3F3F) + (x * 0x000300 / 8 & 0xFF00) + (y / 2));
        FileLoader loader(nullptr);
        const QString first = dir->path() + "/doc-0000.tessel";
        loader.SaveFileTessel(first, &image, nullptr);
        for (int i = 1; i < k_Documents; ++i)
            QFile::copy(first, dir->path() + QString::asprintf("/doc-%04d.tessel", i));
    }
    return dir->path();
}

// Notes the first paint of a widget after it is armed.
class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_b_Painted = true;
        return false;
    }
    bool m_b_Painted = false;
};

bool VisibleCellsRead(const QUFileIconWidget& browser)
{
    const IconBox* grid = browser.GetIconBox()->GetIconBox();
    const int first = grid->GetFirstRow() * grid->GetColumns();
    const int shown = (grid->GetVisibleRows() + 1) * grid->GetColumns();
    for (int i = first; i < first + shown && i < browser.GetNumberOfFiles(); ++i)
        if (!browser.GetEntry(i)->m_p_Icon)
            return false;
    return true;
}

void Run(benchmark::State& state, bool untilThumbnails)
{
    Application();
    const QString path = Directory();
    QUFileIconWidget browser(nullptr, 1);
    browser.resize(800, 600);
    browser.show();
    QApplication::processEvents();
    browser.SetPath(path);
    PaintWatch watch;
    browser.GetIconBox()->GetIconBox()->installEventFilter(&watch);
    for (auto _ : state) {
        watch.m_b_Painted = false;
        browser.ActicateSelection();
        while (!watch.m_b_Painted)
            QApplication::processEvents();
        if (untilThumbnails)
            while (!VisibleCellsRead(browser))
                QApplication::processEvents();
        if (browser.GetNumberOfFiles() != k_Documents)
            state.SkipWithError("the directory was not listed whole");
    }
    state.counters["documents"] = browser.GetNumberOfFiles();
}

void BM_FileBrowserFirstPaint(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_FileBrowserFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FileBrowserVisibleThumbnails(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_FileBrowserVisibleThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DocumentThumbnailRead(benchmark::State& state)
{
    Application();
    QUFileIcon entry("doc-0000.tessel", Directory(), 0);
    for (auto _ : state) {
        entry.LoadIcon();
        benchmark::DoNotOptimize(entry.m_p_Icon);
    }
}
BENCHMARK(BM_DocumentThumbnailRead)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
