// The graph out of the window: saved as a picture file (SVG through the plotter's SVG
// canvas, PNG through the window's own canvas into an image) or put on the clipboard.
// Each shows the graph as it stands: points, curve, the two check boxes and the axes.
#include "KurvalinDlg.h"

#include "FileReplacer.h"
#include "Messages.h"
#include "NullCanvas.h"
#include "SvgCanvas.h"

#include <QBuffer>

QImage CKurvalinDlg::GraphImage(qreal scale) const
{
    // The graph area paints itself, its frame included, into the image.
    QWidget* graph = m_graph.widget();
    QImage image(graph->size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(graph->palette().color(QPalette::Window));
    graph->render(&image);
    return image;
}

void CKurvalinDlg::OnSaveGraph()
{
    std::optional<GraphFile> file = shell().GetSaveGraphFileName(this);
    if (!file) return;
    std::string content;
    if (file->format == GraphFormat::Png) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        GraphImage().save(&buffer, "PNG");
        content.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } else {
        const QWidget* graph = m_graph.widget();
        SvgCanvas svg(graph->width(), graph->height());
        NullCanvas formula(m_formulaPicture.width(), m_formulaPicture.height());
        DrawGraph(m_ws, formula, svg, Visibility());
        content = svg.Document();
    }
    // Replaced whole or not at all, as the result file is.
    Status status = ReplaceFile(file->path, content);
    if (!status.ok()) shell().MessageBox(this, MessageText(status), MessageIcon::Error);
}

void CKurvalinDlg::OnCopyGraph() { shell().CopyImage(GraphImage()); }
