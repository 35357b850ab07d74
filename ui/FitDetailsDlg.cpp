/*
 * Presents one run's fit results in the fit-details dialog, copies them as a tab-separated table,
 * and saves them as a JSON report. Cells turns a RunRecord into the text of every cell in one
 * pass. OnInitDialog and TableText both read that one DetailCells, so the window and the copied
 * table show the same strings. Parts missing from the record become placeholder texts instead of
 * errors. The record is held in a member, and both button handlers work from it.
 */
#include "FitDetailsDlg.h"

#include "DialogTemplates.h"
#include "FileReplacer.h"
#include "Messages.h"
#include "NumberText.h"
#include "Resource.h"
#include "Strings.h"

#include <cmath>

namespace {

// What each cell of the table says, computed once for the dialog and the copy alike.
struct DetailCells {
    // Value and error rows 0 to 3 are the parameters, 4 the FWHM and 5 the area.
    std::string value[6];
    std::string error[6];
    // stat holds the sum of squares, residual variance, degrees of freedom, R², point count and
    // iterations. fit holds the termination, gradient, evaluations, AIC, BIC and points left out,
    // in that order.
    std::string stat[6];
    std::string fit[6];
    std::string reason;  // empty when the standard errors are there
    // Indexed [row][column] to match the ids IDC_DETAIL_CORRELATION + 4·row + column.
    std::string correlation[4][4];
    std::string lower[4], upper[4];
};

// All doubles go through ExchangeText, so a cell shows the same digits in the dialog and in the
// copied table.
std::string Cell(double value) { return ExchangeText(value); }

// An empty optional becomes kDetailsNotAvailable instead of a number.
std::string Cell(const std::optional<double>& value)
{
    return value ? Cell(*value) : std::string(kDetailsNotAvailable);
}

DetailCells Cells(const RunRecord& record)
{
    DetailCells cells;
    // A record without statistics or parameters falls back to a default-constructed FitStatistics
    // and a value-initialised GaussParams, and the cells then show whatever those defaults hold.
    const FitStatistics stats = record.statistics.value_or(FitStatistics());
    const GaussParams param = record.parameters.value_or(GaussParams{});
    // u is null when the fit produced no uncertainty; in that case every error and correlation
    // cell shows kDetailsNotAvailable.
    const ParamUncertainty* u = stats.m_uncertainty ? &*stats.m_uncertainty : nullptr;
    for (int k = 0; k < 4; ++k) {
        cells.value[k] = Cell(param[k]);
        cells.error[k] = u != nullptr ? Cell(u->m_standardError[k]) : kDetailsNotAvailable;
    }
    cells.value[4] = Cell(stats.m_fwhm);
    cells.error[4] = u != nullptr ? Cell(u->m_fwhmError) : kDetailsNotAvailable;
    cells.value[5] = Cell(stats.m_area);
    cells.error[5] = u != nullptr ? Cell(u->m_areaError) : kDetailsNotAvailable;

    cells.stat[0] = Cell(stats.m_sumOfSquares);
    cells.stat[1] = Cell(stats.m_residualVariance);
    cells.stat[2] = ExchangeText(stats.m_degreesOfFreedom);
    cells.stat[3] = Cell(stats.m_rSquared);
    cells.stat[4] = ExchangeText(stats.m_pointCount);
    cells.stat[5] = ExchangeText(record.iterations);

    cells.fit[0] = record.termination ? TerminationText(*record.termination)
                                      : std::string(kDetailsNotAvailable);
    cells.fit[1] = Cell(stats.m_gradient);
    cells.fit[2] = std::to_string(record.evaluations);
    cells.fit[3] = Cell(record.aic);
    cells.fit[4] = Cell(record.bic);
    cells.fit[5] = record.pointsLeftOut ? ExchangeText(*record.pointsLeftOut)
                                        : std::string(kDetailsNotAvailable);

    // The reason line is filled only when the statistics give a cause for the missing uncertainty.
    if (stats.m_unavailable) {
        cells.reason = kDetailsReasonPrefix + NotAvailableText(*stats.m_unavailable);
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            cells.correlation[row][column] = u != nullptr ? Cell(u->m_correlation[row][column])
                                                          : kDetailsNotAvailable;
        }
        // A bound not yet computed, or one that does not exist.
        cells.lower[row] = cells.upper[row] = kDetailsNotComputed;
        // Both the interval result and this parameter's entry must be present; otherwise both
        // bounds keep kDetailsNotComputed.
        if (record.intervals && record.intervals->intervals[row]) {
            const ProfileInterval& interval = *record.intervals->intervals[row];
            cells.lower[row] = Cell(interval.lower);
            cells.upper[row] = Cell(interval.upper);
        }
    }
    return cells;
}

}  // namespace

CFitDetailsDlg::CFitDetailsDlg(Shell& shell, RunRecord record, QWidget* parent)
    : CDialog(FitDetailsTemplate(), shell, parent), m_record(std::move(record))
{
}

// The map is built once. Only the copy and save buttons are routed here.
const CDialog::MessageMap& CFitDetailsDlg::GetMessageMap() const
{
    static const MessageMap map = {
        OnBnClicked(IDC_DETAILS_COPY, &CFitDetailsDlg::OnCopy),
        OnBnClicked(IDC_DETAILS_SAVE, &CFitDetailsDlg::OnSaveReport),
    };
    return map;
}

bool CFitDetailsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Computed once for the whole dialog; TableText builds its own DetailCells from the same
    // record.
    const DetailCells cells = Cells(m_record);
    // Each value is named by its row and column, so a screen reader says what it is. A
    // label with a name of its own no longer offers its text to the accessibility bus, so
    // the value goes with the name as its description, which screen readers read after it.
    auto show = [this](int id, const std::string& text, const std::string& name) {
        SetDlgItemText(id, QString::fromStdString(text));
        if (QWidget* label = GetDlgItem(id)) {
            label->setAccessibleName(QString::fromStdString(name));
            label->setAccessibleDescription(QString::fromStdString(text));
        }
    };
    for (int row = 0; row < 6; ++row) {
        const std::string rowName = kDetailsParamRows[row];
        show(IDC_DETAIL_VALUE + row, cells.value[row], rowName + " " + kDetailsValueHeader);
        show(IDC_DETAIL_ERROR + row, cells.error[row], rowName + " " + kDetailsErrorHeader);
        // The statistics and fit cells are named by their row text alone, because those columns
        // have no heading.
        show(IDC_DETAIL_STAT + row, cells.stat[row], kDetailsStatRows[row]);
        show(IDC_DETAIL_FIT + row, cells.fit[row], kDetailsFitRows[row]);
    }
    // The reason is named by its own text; without one the line is left out, not read as
    // a nameless empty label.
    SetDlgItemText(IDC_DETAIL_REASON, QString::fromStdString(cells.reason));
    if (QWidget* reason = GetDlgItem(IDC_DETAIL_REASON)) reason->setVisible(!cells.reason.empty());
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // A correlation cell's name is the heading, then the row parameter, then the column
            // parameter. For example, row 0, column 1 gets the heading followed by the names of
            // rows 0 and 1.
            show(IDC_DETAIL_CORRELATION + 4 * row + column, cells.correlation[row][column],
                 std::string(kDetailsCorrelationHeader) + " " + kDetailsParamRows[row] + " " +
                     kDetailsParamRows[column]);
        }
        show(IDC_DETAIL_LOWER + row, cells.lower[row],
             std::string(kDetailsParamRows[row]) + " " + kDetailsLowerHeader);
        show(IDC_DETAIL_UPPER + row, cells.upper[row],
             std::string(kDetailsParamRows[row]) + " " + kDetailsUpperHeader);
    }
    return true;
}

// Each row goes on its own line with cells separated by tabs, so a paste into a spreadsheet lands
// in columns. The header line starts with a tab to leave the name column empty above the values.
std::string CFitDetailsDlg::TableText(const RunRecord& record)
{
    const DetailCells cells = Cells(record);
    std::string text = std::string("\t") + kDetailsValueHeader + "\t" + kDetailsErrorHeader + "\n";
    for (int row = 0; row < 6; ++row) {
        text += std::string(kDetailsParamRows[row]) + "\t" + cells.value[row] + "\t" +
                cells.error[row] + "\n";
    }
    for (int row = 0; row < 6; ++row) {
        text += std::string(kDetailsStatRows[row]) + "\t" + cells.stat[row] + "\n";
    }
    for (int row = 0; row < 6; ++row) {
        text += std::string(kDetailsFitRows[row]) + "\t" + cells.fit[row] + "\n";
    }
    // As in the dialog, the reason line appears only when there is a reason.
    if (!cells.reason.empty()) text += cells.reason + "\n";
    text += kDetailsCorrelationHeader;
    for (int column = 0; column < 4; ++column)
        text += std::string("\t") + kDetailsParamRows[column];
    text += "\n";
    for (int row = 0; row < 4; ++row) {
        text += kDetailsParamRows[row];
        for (int column = 0; column < 4; ++column) text += "\t" + cells.correlation[row][column];
        text += "\n";
    }
    text += std::string(kDetailsIntervalHeader) + "\t" + kDetailsLowerHeader + "\t" +
            kDetailsUpperHeader + "\n";
    for (int row = 0; row < 4; ++row) {
        text += std::string(kDetailsParamRows[row]) + "\t" + cells.lower[row] + "\t" +
                cells.upper[row] + "\n";
    }
    return text;
}

// Builds the table anew from the stored record, so it matches what OnInitDialog showed.
void CFitDetailsDlg::OnCopy() { shell().SetClipboardText(TableText(m_record)); }

void CFitDetailsDlg::OnSaveReport()
{
    std::optional<std::string> path = shell().GetSaveFileName(this);
    // A cancelled save dialog gives no path, and nothing is written.
    if (!path) return;
    // The report is built at indent 2 and handed to ReplaceFile whole. On failure the status's
    // message is shown in an error box and the method returns without retrying.
    Status status = ReplaceFile(*path, ReportJson(m_record, 2));
    if (!status.ok()) shell().MessageBox(this, MessageText(status), MessageIcon::Error);
}
