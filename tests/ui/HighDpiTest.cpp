// At a display scale of 2 the graph and the formula picture are drawn with the device's
// own pixels, not as a 1× drawing scaled up. The widgets are rendered into images of
// device pixel ratio 2, as a high-DPI screen paints them.
#include "KurvalinDlg.h"

#include "DrawGraph.h"
#include "FormulaPicture.h"
#include "NullCanvas.h"
#include "QtCanvas.h"
#include "Resource.h"

#include "../FakeShell.h"
#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPainter>

#include <cmath>
#include <memory>
#include <set>

static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

QImage Render(QWidget* widget, qreal scale)
{
    QImage image(widget->size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::gray);
    widget->render(&image);
    return image;
}

// 2 × 2 blocks of device pixels that are not of one colour: none in a 1× drawing scaled
// up without smoothing.
int MixedBlocks(const QImage& image, const QRect& area)
{
    int mixed = 0;
    for (int y = area.top(); y + 1 <= area.bottom(); y += 2) {
        for (int x = area.left(); x + 1 <= area.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
                image.pixel(x + 1, y + 1) != p) {
                ++mixed;
            }
        }
    }
    return mixed;
}

class HighDpi : public testing::Test {
protected:
    HighDpi()
    {
        InitResources();
        dlg = std::make_unique<CKurvalinDlg>(shell);
        dlg->Create();
        std::string pairs;
        for (int i = 0; i < 200; ++i) {
            const double x = 0.05 * i;
            pairs += std::to_string(x) + " " +
                     std::to_string(50 * std::exp(-(x - 4) * (x - 4) / 1.28) + 5) + "\n";
        }
        dlg->OpenDataFile(dir.Write("peak.txt", pairs), kFormatPairs);
        const std::pair<int, const char*> init[] = {
            {IDC_INIT_A, "40"}, {IDC_INIT_B, "1"}, {IDC_INIT_C, "4.2"}, {IDC_INIT_D, "3"}};
        for (const auto& [id, text] : init) dlg->SetDlgItemText(id, text);
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_CALC))->click();
        EXPECT_TRUE(shell.messages.empty());
    }
    TempDir dir;
    FakeShell shell;
    std::unique_ptr<CKurvalinDlg> dlg;
};

TEST_F(HighDpi, GraphUsesEveryDevicePixel)
{
    QWidget* graph = dlg->GetDlgItem(IDC_GRAPH);
    const QImage twice = Render(graph, 2.0);
    ASSERT_EQ(twice.size(), graph->size() * 2);
    // Inside the widget's frame it is the graph drawn on a canvas of twice the pixels.
    QImage expected(twice.size(), QImage::Format_RGB32);
    expected.fill(Qt::gray);
    {
        QPainter painter(&expected);
        QtCanvas canvas(painter, expected.width(), expected.height());
        NullCanvas formula(168, 48);
        DrawGraph(dlg->workspace(), formula, canvas, GraphVisibility{true, true});
    }
    int different = 0;
    for (int y = 4; y < twice.height() - 4; ++y) {
        for (int x = 4; x < twice.width() - 4; ++x) {
            if (twice.pixel(x, y) != expected.pixel(x, y)) ++different;
        }
    }
    EXPECT_EQ(different, 0);
    // And it is the same graph: the 2× saved picture is this one.
    EXPECT_EQ(dlg->GraphImage(2.0), twice);
}

TEST_F(HighDpi, FormulaIsDrawnSharpInItsThreeColoursWithItsRedBorder)
{
    const QImage picture = DrawFormulaPicture(2);
    ASSERT_EQ(picture.size(), QSize(336, 96));
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y) | 0xFF000000u;
            colours.insert(c);
            const bool border = x < 2 || y < 2 || x >= 334 || y >= 94;
            if (border) {
                ASSERT_EQ(c, qRgb(255, 0, 0)) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(colours, (std::set<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0)}));
    EXPECT_GT(MixedBlocks(picture, QRect(2, 2, 332, 92)), 100);

    // The window shows that picture, pixel for pixel, at its top-left corner.
    const QImage shown = Render(dlg->GetDlgItem(IDC_FORMULA), 2.0);
    ASSERT_GE(shown.width(), picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            ASSERT_EQ(shown.pixel(x, y) | 0xFF000000u, picture.pixel(x, y) | 0xFF000000u)
                << x << "," << y;
        }
    }
}

}  // namespace
