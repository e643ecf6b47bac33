// Opening the small hostile documents kept as regression inputs, and
// reading their thumbnails: a 4.5 MB document with five members of 780 MB
// that its control file never names, and a 9 MB one with an 8 GiB member
// under another name. Reported beside the time: the bytes decompressed.
#include <benchmark/benchmark.h>

#include "FileLoader.h"
#include "PixelBuffer.h"
#include "TesselFileWriter.h"

#include <QString>

#include <memory>

namespace {

const char* const k_Documents[] = {"document-unreferenced-members-4GB.tessel", "document-8GiB-junk-member.tessel"};

QString DocumentPath(int index)
{
    return QString(TESSEL_BENCH_DIR) + "/../fuzz/regressions/DocumentFuzz/" + k_Documents[index];
}

void BM_HostileDocumentOpen(benchmark::State& state)
{
    const QString path = DocumentPath(int(state.range(0)));
    state.SetLabel(k_Documents[state.range(0)]);
    FileLoader loader(nullptr);
    for (auto _ : state) {
        std::unique_ptr<PixelBuffer> image(loader.LoadFile(path));
        if (!image)
            state.SkipWithError("the document did not open");
    }
    TesselFileWriter reader;
    reader.OpenForRead(path);
    state.counters["unpacked_MB"] = double(reader.GetUnpackedBytes()) / (1 << 20);
    reader.Close();
}
BENCHMARK(BM_HostileDocumentOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HostileDocumentThumbnail(benchmark::State& state)
{
    const QString path = DocumentPath(int(state.range(0)));
    state.SetLabel(k_Documents[state.range(0)]);
    FileLoader loader(nullptr);
    for (auto _ : state) {
        std::unique_ptr<PixelBuffer> icon(loader.GetIconforFile(path));
        benchmark::DoNotOptimize(icon.get());
    }
    TesselFileWriter reader;
    reader.GetIconFileForFile(path);
    state.counters["unpacked_MB"] = double(reader.GetUnpackedBytes()) / (1 << 20);
    reader.DeleteTempIconFile();
}
BENCHMARK(BM_HostileDocumentThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
