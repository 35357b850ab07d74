#include "KurvalinDlg.h"

#include "CountHistogram.h"
#include "GaussFit.h"
#include "DialogTemplates.h"
#include "FitDetailsDlg.h"
#include "FitStatistics.h"
#include "FormulaPicture.h"
#include "Messages.h"
#include "NullCanvas.h"
#include "NumberText.h"
#include "QtCanvas.h"
#include "Resource.h"
#include "ResultFileWriter.h"
#include "ProfileIntervals.h"
#include "SolveFit.h"
#include "StartEstimate.h"
#include "Strings.h"
#include "VersionDlg.h"
#include "Widgets.h"
#include "WizFiletype.h"
#include "WorkspaceOperations.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <limits>

CKurvalinDlg* g_pMainDlg = nullptr;

namespace {

// The first cells of the widest progress texts a fit can write: every parameter's name
// before a negative value with a three-digit exponent and before each form a value that
// is not finite takes.
QStringList WidestProgressCells()
{
    const double values[] = {
        -8.888888e+300,
        -std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::signaling_NaN(),
    };
    QStringList cells;
    for (double v : values) {
        const GaussParams all{v, v, v, v};
        const QString text = QString::fromStdString(
            ProgressText(kMaxIterLimitSpin, kMaxIterLimitSpin, all, all));
        for (const QString& line : text.split(u'\n')) {
            if (line.contains(u'\t')) cells.push_back(line.section(u'\t', 0, 0));
        }
    }
    return cells;
}

// Widens a right-aligned field to the left until `longest` shows whole in it while it has
// the focus (the cursor beside the text takes room too). Its right edge and its arrows
// stay where the template puts them.
void FitFieldTo(QLineEdit* edit, const QString& longest)
{
    if (edit == nullptr) return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    // QLineEdit keeps two pixels beside its text on either side, inside the frame, and
    // one more for the cursor.
    const QMargins margins = edit->textMargins();
    const int needed = edit->fontMetrics().horizontalAdvance(longest) + 2 * option.lineWidth +
                       2 * 2 + 1 + margins.left() + margins.right();
    const QRect now = edit->geometry();
    if (now.width() >= needed) return;
    edit->setGeometry(now.right() + 1 - needed, now.top(), needed, now.height());
}

// Device pixels per pixel where the painter draws: the screen's scale, or the scale of
// an image that a widget is rendered into.
qreal DeviceScale(const QPainter& painter)
{
    const QTransform& t = painter.deviceTransform();
    return std::hypot(t.m11(), t.m12());
}

}  // namespace

CKurvalinDlg::CKurvalinDlg(Shell& shell, QWidget* parent) : CDialog(MainTemplate(), shell, parent)
{
    // The settings group starts from FitWorkspace's defaults.
    g_pMainDlg = this;
    m_hIcon.addFile(QString::fromUtf8(kAppIcon32Path), QSize(32, 32));
    m_hIcon.addFile(QString::fromUtf8(kAppIcon16Path), QSize(16, 16));
    m_formulaPicture = QImage(QString::fromUtf8(kFormulaPath));
}

CKurvalinDlg::~CKurvalinDlg()
{
    if (g_pMainDlg == this) g_pMainDlg = nullptr;
}

const CDialog::MessageMap& CKurvalinDlg::GetMessageMap() const
{
    static const MessageMap map = {
        OnBnClicked(IDC_OPEN, &CKurvalinDlg::OnOpen),
        OnBnClicked(IDC_CALC, &CKurvalinDlg::OnCalc),
        OnBnClicked(IDC_SAVE, &CKurvalinDlg::OnSave),
        OnBnClicked(IDC_HELP_BUTTON, &CKurvalinDlg::OnHelpButton),
        OnBnClicked(IDC_APPLY_BINS, &CKurvalinDlg::OnApplyBins),
        OnBnClicked(IDC_APPLY_AXES, &CKurvalinDlg::OnApplyAxes),
    };
    return map;
}

void CKurvalinDlg::DoDataExchange(CDataExchange& dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ITER_LIMIT_SPIN, m_iterLimitSpin);
    DDX_Control(dx, IDC_APPLY_AXES, m_applyAxes);
    DDX_Control(dx, IDC_CALC, m_calc);
    DDX_Control(dx, IDC_SAVE, m_save);
    DDX_Control(dx, IDC_APPLY_BINS, m_applyBins);
    DDX_Control(dx, IDC_BIN_SLIDER, m_binSlider);
    DDX_Control(dx, IDC_POINT_SIZE_SPIN, m_pointSizeSpin);
    DDX_Control(dx, IDC_CURVE_WIDTH_SPIN, m_curveWidthSpin);
    DDX_Control(dx, IDC_FORMULA, m_formula);
    DDX_Control(dx, IDC_GRAPH, m_graph);
    DDX_Control(dx, IDC_SHOW_DATA, m_showData);
    DDX_Control(dx, IDC_SHOW_CURVE, m_showCurve);
    DDX_Text(dx, IDC_CURVE_WIDTH, m_ws.m_curveWidth);
    DDX_Text(dx, IDC_POINT_SIZE, m_ws.m_pointSize);
    DDX_Text(dx, IDC_FILE_NAME, m_ws.m_fileName);
    DDX_Text(dx, IDC_INIT_A, m_ws.m_initParam[0]);
    DDX_Text(dx, IDC_INIT_B, m_ws.m_initParam[1]);
    DDX_Text(dx, IDC_INIT_C, m_ws.m_initParam[2]);
    DDX_Text(dx, IDC_INIT_D, m_ws.m_initParam[3]);
    DDX_Text(dx, IDC_X_MAX, m_ws.m_axisXMax);
    DDX_Text(dx, IDC_X_MIN, m_ws.m_axisXMin);
    DDX_Text(dx, IDC_Y_MAX, m_ws.m_axisYMax);
    DDX_Text(dx, IDC_Y_MIN, m_ws.m_axisYMin);
    DDX_Text(dx, IDC_BIN_COUNT, m_ws.m_binCount);
    DDX_Text(dx, IDC_ITER_LIMIT, m_ws.m_iterLimit);
    DDX_Text(dx, IDC_CONV_PERCENT, m_ws.m_convPercent);
}

bool CKurvalinDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    setWindowIcon(m_hIcon);
    setAcceptDrops(true);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &CKurvalinDlg::OnHelpButton);
    auto* estimate = new QShortcut(QKeySequence(QString::fromUtf8(kEstimateShortcut)), this);
    connect(estimate, &QShortcut::activated, this, [this] {
        if (m_calc.IsWindowEnabled()) OnEstimateStart();
    });
    auto* details = new QShortcut(QKeySequence(QString::fromUtf8(kDetailsShortcut)), this);
    connect(details, &QShortcut::activated, this, [this] {
        if (m_lastFit) OnFitDetails();
    });

    for (const AccessibleNameText& a : kAccessibleNames) {
        if (QWidget* control = GetDlgItem(a.id)) {
            control->setAccessibleName(QString::fromUtf8(a.name));
        }
    }

    m_ws.m_rawCount = 0;
    m_ws.m_pointCount = 0;
    m_ws.m_fileFormat = kFormatSamples;
    m_ws.m_fitDone = 0;

    m_showCurve.SetCheck(1);
    m_showData.SetCheck(1);

    m_curveWidthSpin.SetRange(kMinLineWidth, kMaxLineWidth);
    m_curveWidthSpin.SetPos(kDefaultCurveWidth);
    m_pointSizeSpin.SetRange(kMinLineWidth, kMaxLineWidth);
    m_pointSizeSpin.SetPos(kDefaultPointSize);
    m_iterLimitSpin.SetRange(kMinIterLimitSpin, kMaxIterLimitSpin);
    m_iterLimitSpin.SetPos(kDefaultIterLimit);

    m_binSlider.SetRange(kMinBinCount, kMaxBinCount, false);
    m_binSlider.SetPageSize(kBinSliderPageSize);
    m_binSlider.SetLineSize(kBinSliderLineSize);
    m_binSlider.SetPos(kDefaultBinCount);

    m_applyBins.EnableWindow(false);
    m_save.EnableWindow(false);
    m_calc.EnableWindow(false);
    m_applyAxes.EnableWindow(false);

    // The longest values of the fields with arrows, which leave them narrow.
    FitFieldTo(qobject_cast<QLineEdit*>(GetDlgItem(IDC_ITER_LIMIT)),
               QString::number(kMaxIterLimitSpin));
    FitFieldTo(qobject_cast<QLineEdit*>(GetDlgItem(IDC_POINT_SIZE)),
               QString::number(kMaxLineWidth));
    FitFieldTo(qobject_cast<QLineEdit*>(GetDlgItem(IDC_CURVE_WIDTH)),
               QString::number(kMaxLineWidth));

    if (auto* result = qobject_cast<SunkenText*>(GetDlgItem(IDC_RESULT))) {
        result->FitColumns(WidestProgressCells());
    }

    // The graph and the formula picture are painted from their own paint events. The
    // picture is larger than its control in the template and shows whole from the
    // control's top-left corner.
    if (auto* graph = qobject_cast<PaintSurface*>(m_graph.widget())) {
        graph->SetPainter([this](QPainter& painter) { PaintGraph(painter); });
    }
    if (auto* formula = qobject_cast<PaintSurface*>(m_formula.widget())) {
        formula->resize(m_formulaPicture.size().expandedTo(formula->size()));
        formula->raise();
        formula->SetPainter([this](QPainter& painter) { PaintFormula(painter); });
    }
    OpenStartFile();
    return true;
}

GraphVisibility CKurvalinDlg::Visibility() const
{
    return GraphVisibility{m_showData.GetCheck() != 0, m_showCurve.GetCheck() != 0};
}

// Drawn in the screen's own pixels: at a display scale of 2 the frame, points and curve
// get twice the pixels, not a 1× drawing scaled up.
void CKurvalinDlg::PaintGraph(QPainter& painter)
{
    QWidget* graph = m_graph.widget();
    const qreal scale = DeviceScale(painter);
    QtCanvas canvas(painter, static_cast<int>(std::lround(graph->width() * scale)),
                    static_cast<int>(std::lround(graph->height() * scale)), nullptr, scale);
    NullCanvas formula(m_formulaPicture.width(), m_formulaPicture.height());
    DrawGraph(m_ws, formula, canvas, Visibility());
}

// On a high-DPI screen the picture is drawn anew from its design with the screen's pixels
// (the resource holds the 1× picture), once per scale.
void CKurvalinDlg::PaintFormula(QPainter& painter)
{
    const QImage* picture = &m_formulaPicture;
    const int scale = static_cast<int>(std::ceil(DeviceScale(painter) - 1e-9));
    if (scale > 1) {
        if (m_sharpFormula.isNull() || m_sharpFormula.devicePixelRatio() != scale) {
            m_sharpFormula = DrawFormulaPicture(scale);
            m_sharpFormula.setDevicePixelRatio(scale);
        }
        if (!m_sharpFormula.isNull()) picture = &m_sharpFormula;
    }
    QWidget* control = m_formula.widget();
    QtCanvas canvas(painter, control->width(), control->height(), picture);
    NullCanvas graph(m_graph.widget()->width(), m_graph.widget()->height());
    DrawGraph(m_ws, canvas, graph, Visibility());
}

void CKurvalinDlg::OnPaint()
{
    if (isMinimized()) return;
    m_formula.widget()->repaint();
    m_graph.widget()->repaint();
}

void CKurvalinDlg::OnCalc()
{
    UpdateData(true);
    if (m_ws.m_fitWindow) TakeFitRange();
    // The handler holds the user-interface thread for the whole fit, so the box would
    // show only the last text. Whenever a frame of the screen has passed since it was
    // last shown, the newest text goes into the box and is painted at once; the texts
    // in between would never be seen, so they are not laid out either. The last text
    // always ends in the box.
    auto* result = qobject_cast<SunkenText*>(GetDlgItem(IDC_RESULT));
    const qreal rate = screen() != nullptr ? screen()->refreshRate() : 60.0;
    const qint64 frameNs = static_cast<qint64>(1e9 / (rate > 0 ? rate : 60.0));
    QElapsedTimer sinceShown;
    sinceShown.start();
    std::string latest;
    bool shown = true;
    FitScratch scratch;
    const FitProgress show = [&](const std::string& text) {
        latest = text;
        shown = false;
        if (result != nullptr && sinceShown.nsecsElapsed() >= frameNs && isVisible()) {
            SetDlgItemText(IDC_RESULT, QString::fromStdString(latest));
            result->PaintNow();
            shown = true;
            sinceShown.restart();
        }
    };
    const FitSummary summary = SolveFit(m_ws, FitRequest{}, show, scratch);
    if (!shown) SetDlgItemText(IDC_RESULT, QString::fromStdString(latest));
    if (!summary.m_status.ok()) {
        shell().MessageBox(this, MessageText(summary.m_status), MessageIcon::Error);
        return;
    }
    m_save.EnableWindow(true);
    m_lastSummary = summary;
    m_lastFitData = std::make_unique<FitWorkspace>(m_ws);
    m_lastFit = FitRecord(summary, m_ws);
    OnPaint();
}

void CKurvalinDlg::OnSave()
{
    std::optional<std::string> path = shell().GetSaveFileName(this);
    if (!path) return;
    Status status = WriteResultFile(m_ws, *path);
    if (!status.ok()) shell().MessageBox(this, MessageText(status), MessageIcon::Error);
}

void CKurvalinDlg::OnApplyBins()
{
    UpdateData(true);
    if (CountHistogram(m_ws) == 1) {
        OnPaint();
        UpdateData(false);
    }
}

void CKurvalinDlg::OnHScroll(int, int, QWidget* control)
{
    if (control == m_binSlider.widget()) {
        // Only the bin count follows the slider: text typed into the other fields and
        // not yet applied stays.
        m_ws.m_binCount = m_binSlider.GetPos();
        SetDlgItemText(IDC_BIN_COUNT, QString::fromStdString(ExchangeText(m_ws.m_binCount)));
    }
}

void CKurvalinDlg::OnApplyAxes()
{
    UpdateData(true);
    ApplyAxes(m_ws);
    OnPaint();
}

QString CKurvalinDlg::HelpPagePath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString candidates[] = {
        programDir + QStringLiteral("/help/helpindex.htm"),
        programDir + QStringLiteral("/../share/kurvalin/help/helpindex.htm"),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(candidates[0]);
}

void CKurvalinDlg::OnHelpButton()
{
    // The opener may report its failure after the handler has returned.
    QPointer<CKurvalinDlg> self(this);
    shell().OpenInBrowser(HelpPagePath().toStdString(), [self] {
        if (self) self->shell().MessageBox(self, kBrowserFailedText, MessageIcon::Exclamation);
    });
}

RunRecord CKurvalinDlg::FitRecord(const FitSummary& summary, const FitWorkspace& data) const
{
    RunRecord record;
    record.file = data.m_fileName;
    record.layout = data.m_fileFormat;
    // The bins as counted, not a count the slider shows but that was not applied.
    record.bins = data.m_pointCount;
    // The fit began from the fields; from the estimate when they still held it.
    FitSummary fit = summary;
    fit.m_startEstimated = m_lastEstimate && *m_lastEstimate == summary.m_start;
    if (fit.m_startEstimated) fit.m_evaluations += m_lastEstimateEvaluations;
    RecordFit(record, fit);
    return record;
}

void CKurvalinDlg::OnEstimateStart()
{
    // The fields are taken as the calculate button takes them; a rejected one stops here.
    if (!UpdateData(true)) return;
    // The fields show the estimate in their 15-digit form, and the fit starts from what
    // they show, so the start is taken back from those texts.
    StartEstimator estimator;
    const GaussParams estimate = estimator.Estimate(m_ws.m_points.data(),
                                                    std::clamp(m_ws.m_pointCount, 0, kPointLimit));
    m_lastEstimateEvaluations = estimator.Evaluations();
    const int fields[4] = {IDC_INIT_A, IDC_INIT_B, IDC_INIT_C, IDC_INIT_D};
    for (int k = 0; k < 4; ++k) {
        const std::string text = ExchangeText(estimate[k]);
        SetDlgItemText(fields[k], QString::fromStdString(text));
        ParseExchangeDouble(text, m_ws.m_initParam[k]);
    }
    m_lastEstimate = m_ws.m_initParam;
}

void CKurvalinDlg::TakeFitRange()
{
    m_ws.m_fitRange = {std::min(m_ws.m_axisXMin, m_ws.m_axisXMax),
                       std::max(m_ws.m_axisXMin, m_ws.m_axisXMax)};
}

void CKurvalinDlg::OnFitWindow()
{
    // The fields are read as the calculation reads them; one that is not taken keeps the
    // window as it was.
    if (!m_ws.m_fitWindow && !UpdateData(true)) return;
    m_ws.m_fitWindow = !m_ws.m_fitWindow;
    if (m_ws.m_fitWindow) TakeFitRange();
    OnPaint();
}

void CKurvalinDlg::OnFitDetails()
{
    if (!m_lastFit) return;
    CFitDetailsDlg dialog(shell(), *m_lastFit, this);
    dialog.DoModal();
}

void CKurvalinDlg::OnComputeIntervals()
{
    if (!m_lastSummary || !m_lastFitData) return;
    if (!m_lastSummary->m_intervals) {
        m_lastSummary->m_intervals = ComputeProfileIntervals(*m_lastFitData, *m_lastSummary);
        m_lastSummary->m_evaluations += m_lastSummary->m_intervals->evaluations;
        m_lastFit = FitRecord(*m_lastSummary, *m_lastFitData);
    }
    OnFitDetails();
}

std::unique_ptr<QMenu> CKurvalinDlg::BuildSystemMenu()
{
    // The window's actions in menu order; a null text is a separator. The version entry
    // and its separator always close the menu.
    // An item with a key shows it after a tab, in the menu's column of shortcuts; the
    // window's own shortcuts do the same from anywhere in it.
    struct MenuItem {
        const char* text;
        const char* shortcut;
        void (CKurvalinDlg::*handler)();
        bool enabled;
        std::optional<bool> checked = std::nullopt;  // a toggle's state
    };
    const MenuItem items[] = {
        {kCloseMenuText, nullptr, &CKurvalinDlg::OnCancel, true},
        {nullptr, nullptr, nullptr, true},
        {kEstimateMenuText, kEstimateShortcut, &CKurvalinDlg::OnEstimateStart,
         m_calc.IsWindowEnabled()},
        {kFitWindowMenuText, nullptr, &CKurvalinDlg::OnFitWindow, m_calc.IsWindowEnabled(),
         m_ws.m_fitWindow},
        {kDetailsMenuText, kDetailsShortcut, &CKurvalinDlg::OnFitDetails, m_lastFit.has_value()},
        {kIntervalsMenuText, nullptr, &CKurvalinDlg::OnComputeIntervals, m_lastFit.has_value()},
        {nullptr, nullptr, nullptr, true},
        {kSaveGraphMenuText, nullptr, &CKurvalinDlg::OnSaveGraph, true},
        {kCopyGraphMenuText, nullptr, &CKurvalinDlg::OnCopyGraph, true},
    };
    auto menu = std::make_unique<QMenu>(this);
    for (const MenuItem& item : items) {
        if (item.text == nullptr) {
            menu->addSeparator();
            continue;
        }
        QString text = QString::fromUtf8(item.text);
        if (item.shortcut != nullptr) text += '\t' + QString::fromUtf8(item.shortcut);
        const auto handler = item.handler;
        QAction* action = menu->addAction(text, this, [this, handler] { (this->*handler)(); });
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(*item.checked);
        }
    }
    const QString text = QString::fromUtf8(kVersionMenuText);
    if (!text.isEmpty()) {
        menu->addSeparator();
        menu->addAction(text, this, [this] { OnSysCommand(IDM_VERSION); });
    }
    return menu;
}

void CKurvalinDlg::contextMenuEvent(QContextMenuEvent* event)
{
    BuildSystemMenu()->exec(event->globalPos());
}

void CKurvalinDlg::OnSysCommand(int id)
{
    if (id == IDM_VERSION) {
        CVersionDlg dialog(shell(), this);
        dialog.DoModal();
    }
}
