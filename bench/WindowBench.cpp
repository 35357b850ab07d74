// Timings of the main window, on Qt's offscreen platform:
//   BM_Redraw2000        OnPaint with 2000 points and the fitted curve (both controls
//                        repainted at once).                       Target: at most 16 ms.
//   BM_Fit200Iterations  OnCalc running 200 iterations over 2000 points, the progress
//                        text set after each one.                  Target: at most 100 ms.
// And, as a whole process timed by hyperfine (the command is in bench/README.md, under
// "The graph and the window"):
//   kurvalin_window_bench --first-paint   from the process start to the first paint
//                        of the graph, then exit.                  Target: at most 150 ms.
#include "KurvalinDlg.h"
#include "Resource.h"
#include "Shell.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <cmath>
#include <cstring>

static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// The outside world answers nothing; message boxes are counted, not shown.
class QuietShell : public Shell {
public:
    int messages = 0;
    void MessageBox(QWidget*, const std::string&, MessageIcon) override { ++messages; }
    std::optional<std::string> GetOpenFileName(QWidget*) override { return std::nullopt; }
    std::optional<std::string> GetSaveFileName(QWidget*) override { return std::nullopt; }
    int DoModal(CDialog& dialog) override
    {
        dialog.Create();
        return IDCANCEL;
    }
    std::optional<GraphFile> GetSaveGraphFileName(QWidget*) override { return std::nullopt; }
    void CopyImage(const QImage&) override {}
    void OpenInBrowser(const std::string&, std::function<void()> onFailure) override
    {
        onFailure();
    }
    void SetClipboardText(const std::string&) override {}
};

// 2000 points of a noisy peak, fitted, as after a load and a successful fit.
void LoadPeak(FitWorkspace& ws)
{
    ws.m_param = {100.0, 12.0, 50.0, 20.0};
    for (int i = 0; i < kPointLimit; ++i) {
        const double x = i * 0.05;
        ws.m_points[i] = {
            x, 100.0 * std::exp(-(x - 50.0) * (x - 50.0) / 288.0) + 20.0 + std::sin(i) * 5.0};
    }
    ws.m_pointCount = kPointLimit;
    ws.m_xMin = 0.0;
    ws.m_xMax = ws.m_points[kPointLimit - 1].x;
    ws.m_xRange = ws.m_xMax - ws.m_xMin;
    ws.m_yMin = 10.0;
    ws.m_yMax = 130.0;
    ws.m_yRange = 120.0;
    ws.m_fitDone = 1;
}

// Counts the paints of a widget, to make sure a redraw really painted.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_Redraw2000(benchmark::State& state)
{
    QuietShell shell;
    CKurvalinDlg dlg(shell);
    dlg.Create();
    dlg.show();
    // Until the window is exposed, a repaint paints nothing.
    while (!dlg.windowHandle()->isExposed()) QApplication::processEvents();
    LoadPeak(dlg.workspace());
    PaintCounter counter;
    dlg.GetDlgItem(IDC_GRAPH)->installEventFilter(&counter);
    for (auto _ : state) dlg.OnPaint();
    if (counter.paints != static_cast<int>(state.iterations())) {
        state.SkipWithError("the graph was not painted at every redraw");
    }
}
BENCHMARK(BM_Redraw2000)->Unit(benchmark::kMillisecond);

void BM_Fit200Iterations(benchmark::State& state)
{
    QuietShell shell;
    CKurvalinDlg dlg(shell);
    dlg.Create();
    dlg.show();
    LoadPeak(dlg.workspace());
    dlg.SetDlgItemText(IDC_CONV_PERCENT, "0.0");  // nothing converges: all 200 iterations
    dlg.SetDlgItemText(IDC_INIT_A, "90");
    dlg.SetDlgItemText(IDC_INIT_B, "10");
    dlg.SetDlgItemText(IDC_INIT_C, "48");
    dlg.SetDlgItemText(IDC_INIT_D, "15");
    for (auto _ : state) dlg.OnCalc();
    if (shell.messages != static_cast<int>(state.iterations())) {
        state.SkipWithError("the fit did not end at its limit");
    }
}
BENCHMARK(BM_Fit200Iterations)->Unit(benchmark::kMillisecond);

// A long fit, 4000 iterations over 2000 points. Shown (argument 1), the result box is
// painted at the screen's rate while it runs; hidden (0), it never is: the difference is
// what showing the progress costs.
void BM_Fit4000Iterations(benchmark::State& state)
{
    QuietShell shell;
    CKurvalinDlg dlg(shell);
    dlg.Create();
    if (state.range(0) != 0) {
        dlg.show();
        while (!dlg.windowHandle()->isExposed()) QApplication::processEvents();
    }
    LoadPeak(dlg.workspace());
    dlg.SetDlgItemText(IDC_CONV_PERCENT, "0.0");
    dlg.SetDlgItemText(IDC_ITER_LIMIT, "4000");
    dlg.SetDlgItemText(IDC_INIT_A, "90");
    dlg.SetDlgItemText(IDC_INIT_B, "10");
    dlg.SetDlgItemText(IDC_INIT_C, "48");
    dlg.SetDlgItemText(IDC_INIT_D, "15");
    for (auto _ : state) dlg.OnCalc();
    if (shell.messages != static_cast<int>(state.iterations())) {
        state.SkipWithError("the fit did not end at its limit");
    }
}
BENCHMARK(BM_Fit4000Iterations)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Ends the program at the first paint of the graph.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) QApplication::exit(0);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--first-paint") == 0) {
        QApplication app(argc, argv);
        InitResources();
        QuietShell shell;
        CKurvalinDlg dlg(shell);
        dlg.Create();
        FirstPaint filter;
        dlg.GetDlgItem(IDC_GRAPH)->installEventFilter(&filter);
        dlg.show();
        return app.exec();
    }
    QApplication app(argc, argv);
    InitResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
