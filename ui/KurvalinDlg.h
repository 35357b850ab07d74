// CKurvalinDlg: the program's main window. It owns the one FitWorkspace of the run,
// shows its settings in the template's fields through the data exchange, and turns
// each button into calls of the core (load, count, fit, save) and of the plotter.
//
// The outside world (file dialogs, message boxes, the chooser and the version dialog,
// the browser) comes through the Shell it is handed, so tests script it.
#pragma once

#include "CDialog.h"
#include "ControlObjects.h"
#include "DrawGraph.h"
#include "FitWorkspace.h"
#include "FitSummary.h"
#include "RunReport.h"

#include <QIcon>
#include <QImage>
#include <memory>
#include <optional>
#include <string>

class QMenu;
class QMimeData;

class CKurvalinDlg;

// The main window, for the file-format chooser; set by the window's constructor and
// cleared by its destructor.
extern CKurvalinDlg* g_pMainDlg;

class CKurvalinDlg : public CDialog {
    Q_OBJECT
public:
    explicit CKurvalinDlg(Shell& shell, QWidget* parent = nullptr);
    ~CKurvalinDlg() override;

    FitWorkspace& workspace() { return m_ws; }

    // The window's own handlers, public so that a test or a script can call them as the
    // buttons do.
    void OnOpen();
    void OnCalc();
    void OnSave();
    void OnApplyBins();
    void OnApplyAxes();
    void OnHelpButton();
    void OnSysCommand(int id);
    // The context menu's own actions: a start estimated from the data, and the details of
    // the last successful fit.
    void OnEstimateStart();
    void OnFitDetails();
    // The profile-likelihood intervals of the last successful fit, on the data it was made
    // on, and then its details with them.
    void OnComputeIntervals();
    // The context menu's toggle: only the points between the X axis fields are fitted.
    void OnFitWindow();
    // Graph pictures, from the menu: the graph as it stands saved as SVG or PNG, or put
    // on the clipboard as an image.
    void OnSaveGraph();
    void OnCopyGraph();

    // Opens a data file as the open button does after its dialog: asks for the layout
    // (unless it is given), loads, shows. A refused file shows the reader's message and
    // changes nothing. True when the file was loaded.
    bool OpenDataFile(const std::string& path, std::optional<int> layout);
    // A file to open as soon as the window runs (named on the command line).
    void OpenAtStart(const std::string& path, std::optional<int> layout);
    // The data file a drag carries: one regular local file, or nothing.
    static std::optional<std::string> DroppedFile(const QMimeData* data);

    // The graph as the window shows it, drawn into an image of the graph area's size in
    // pixels at `scale` device pixels per pixel.
    QImage GraphImage(qreal scale = 1.0) const;
    // Repaints the graph and the formula picture at once.
    void OnPaint();

    // The window's menu (its context menu on Linux, where the window manager owns the
    // title bar's): closing, a separator, the start from the data and the fit's details,
    // another separator, and the version information.
    std::unique_ptr<QMenu> BuildSystemMenu();

    // Where the help page is looked for: beside the program in the build tree, then
    // under the install prefix.
    static QString HelpPagePath();

protected:
    void DoDataExchange(CDataExchange& dx) override;
    bool OnInitDialog() override;
    const MessageMap& GetMessageMap() const override;
    void OnHScroll(int code, int pos, QWidget* control) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PaintGraph(QPainter& painter);
    void PaintFormula(QPainter& painter);
    GraphVisibility Visibility() const;
    // The record of a fit, from its summary and the workspace it was made on.
    RunRecord FitRecord(const FitSummary& summary, const FitWorkspace& data) const;
    void OpenStartFile();
    // The fit window from the X axis fields as read, lower bound first.
    void TakeFitRange();

    FitWorkspace m_ws;

    CSpinButtonCtrl m_iterLimitSpin;
    CButton m_applyAxes;
    CButton m_calc;
    CButton m_save;
    CButton m_applyBins;
    CSliderCtrl m_binSlider;
    CSpinButtonCtrl m_pointSizeSpin;
    CSpinButtonCtrl m_curveWidthSpin;
    CStatic m_formula;
    CStatic m_graph;
    CButton m_showData;
    CButton m_showCurve;

    std::optional<std::string> m_startFile;
    std::optional<int> m_startLayout;

    QIcon m_hIcon;
    QImage m_formulaPicture;

    // The last successful fit, as its details dialog and report show it; its summary and
    // the workspace as it was, for its intervals.
    std::optional<RunRecord> m_lastFit;
    std::optional<FitSummary> m_lastSummary;
    std::unique_ptr<FitWorkspace> m_lastFitData;
    // The last start estimated from the data, to tell whether a fit began from it.
    std::optional<GaussParams> m_lastEstimate;
    std::int64_t m_lastEstimateEvaluations = 0;  // what that estimate cost
    QImage m_sharpFormula;  // the picture at the screen's scale, when that is above 1
};
