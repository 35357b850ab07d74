// The ways a data file reaches the main window: the open button with its dialog, a file
// named on the command line, and a file dropped on the window. All of them end in
// OpenDataFile, which asks for the layout (unless it is known), loads the file and shows it.
#include "KurvalinDlg.h"

#include "Messages.h"
#include "WizFiletype.h"
#include "WorkspaceOperations.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

void CKurvalinDlg::OnOpen()
{
    UpdateData(true);

    // The loaded data stays as it is until a new file has been read and checked whole.
    std::optional<std::string> path = shell().GetOpenFileName(this);
    if (!path) return;
    OpenDataFile(*path, std::nullopt);
}

bool CKurvalinDlg::OpenDataFile(const std::string& path, std::optional<int> layout)
{
    if (layout) {
        m_ws.m_fileFormat = *layout;
    } else {
        CWizFiletype chooser(shell(), this);
        if (chooser.DoModal() != IDOK) return false;
    }

    Status status = LoadDataFile(m_ws, path);
    if (!status.ok()) {
        shell().MessageBox(this, MessageText(status), MessageIcon::Error);
        return false;
    }
    // Only raw samples can be counted anew.
    const bool samples = m_ws.m_fileFormat == kFormatSamples;
    m_applyBins.EnableWindow(samples);
    m_binSlider.EnableWindow(samples);
    m_calc.EnableWindow(true);
    m_ws.m_fileName = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    m_applyAxes.EnableWindow(true);
    UpdateData(false);
    OnPaint();
    return true;
}

void CKurvalinDlg::OpenAtStart(const std::string& path, std::optional<int> layout)
{
    m_startFile = path;
    m_startLayout = layout;
}

void CKurvalinDlg::OpenStartFile()
{
    if (!m_startFile) return;
    // Once the window runs: the chooser and any message stand over a window on screen.
    QTimer::singleShot(0, this, [this] {
        const std::string path = *m_startFile;
        m_startFile.reset();
        OpenDataFile(path, m_startLayout);
    });
}

std::optional<std::string> CKurvalinDlg::DroppedFile(const QMimeData* data)
{
    // One regular local file; text, links, folders and several files are not data files.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return std::nullopt;
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile()) return std::nullopt;
    return file.absoluteFilePath().toStdString();
}

void CKurvalinDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void CKurvalinDlg::dragMoveEvent(QDragMoveEvent* event)
{
    if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void CKurvalinDlg::dropEvent(QDropEvent* event)
{
    std::optional<std::string> path = DroppedFile(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // After the drop has ended: the program the file came from is not kept waiting
    // while the chooser is open.
    QTimer::singleShot(0, this, [this, file = *path] {
        UpdateData(true);
        OpenDataFile(file, std::nullopt);
    });
}
