// BM_DrawGraph2000: the plotter drawing 2000 points and a fitted curve onto the
// recording canvas: the whole DrawGraph, with the 2001 model evaluations of the curve.
//   Target: at most 0.2 ms.
#include "DrawGraph.h"
#include "GaussFit.h"
#include "RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

void BM_DrawGraph2000(benchmark::State& state)
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_param = {100.0, 12.0, 50.0, 20.0};
    for (int i = 0; i < kPointLimit; ++i) {
        const double x = i * 0.05;
        ws->m_points[i] = {x, GaussModel(x, ws->m_param) + std::sin(i) * 5.0};
    }
    ws->m_pointCount = kPointLimit;
    ws->m_xMin = 0.0;
    ws->m_xMax = ws->m_points[kPointLimit - 1].x;
    ws->m_xRange = ws->m_xMax - ws->m_xMin;
    ws->m_yMin = 10.0;
    ws->m_yMax = 130.0;
    ws->m_yRange = 120.0;
    ws->m_fitDone = 1;
    for (auto _ : state) {
        RecordingCanvas formula(168, 48), graph(369, 348);
        DrawGraph(*ws, formula, graph, GraphVisibility{});
        benchmark::DoNotOptimize(graph.commands().data());
    }
}
BENCHMARK(BM_DrawGraph2000)->Unit(benchmark::kMicrosecond);

}  // namespace
