// The main of the benchmark programs that need an application object: the
// board's fonts and palette, and the window, want one before they are made.
// The allocator is set as the program's main sets it.
#include "base/memory.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    vantrel::SetAllocatorPolicy();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
