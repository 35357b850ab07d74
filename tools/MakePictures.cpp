// kurvalin-make-pictures: draws the program's pictures into PNG files.
//
//   app-32.png, app-16.png  the program icon (IDI_APP) at 32 × 32 and 16 × 16 pixels,
//                           16 colours of the VGA palette: a white square in a black
//                           frame holding seven dark-blue histogram bars, tallest in the
//                           middle, with a red bell curve drawn across them.
//   formula.png             the formula picture (IDB_FORMULA), 168 × 48 pixels, 24-bit:
//                           the model y = a·exp{−(x − c)²/(2b²)} + d in black on white,
//                           the exponent written as a fraction, and a one-pixel red
//                           border around the whole picture.
//
// The icons are set pixel by pixel. The formula is typeset with QPainter in DejaVu Math
// TeX Gyre (Debian's fonts-dejavu-extra), its braces drawn by hand; the grey edges of the
// glyphs are then forced to pure black or pure white, and the ink is centred inside the
// border, so the picture holds exactly three colours.
//
// A helper for the developers, not run at build time: its output is kept in ui/res/.
//   icons/kurvalin-{24,48,64,128,256}.png, icons/kurvalin.svg
//                           the icon for the desktop's other sizes and as a scalable
//                           picture, both from one drawing (IconDrawing).
//
// Usage: kurvalin-make-pictures DIR   (writes the files into DIR)

#include "FormulaPicture.h"

#include <QDir>
#include <QFile>
#include <QRectF>
#include <QPointF>
#include <QPen>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// ---------------------------------------------------------------- the icon

// The 16 colours of the VGA palette, in their usual order.
const QVector<QRgb> kVgaPalette = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};
constexpr int kBlack = 0;
constexpr int kDarkBlue = 4;
constexpr int kRed = 9;
constexpr int kWhite = 15;

// How one size of the icon is laid out, in pixels.
struct IconLayout {
    int size;
    int firstBarX;  // left edge of the leftmost bar
    int barWidth;
    int barGap;
    int baseline;    // lowest row of the bars
    int tallestBar;  // height of the middle bar
    int curveTop;    // row of the curve's peak
};

void SetPixel(QImage& image, int x, int y, int colorIndex)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) {
        image.setPixel(x, y, static_cast<uint>(colorIndex));
    }
}

QImage MakeIcon(const IconLayout& layout)
{
    const int n = layout.size;
    QImage image(n, n, QImage::Format_Indexed8);
    image.setColorTable(kVgaPalette);
    image.fill(static_cast<uint>(kWhite));
    for (int i = 0; i < n; ++i) {
        SetPixel(image, i, 0, kBlack);
        SetPixel(image, i, n - 1, kBlack);
        SetPixel(image, 0, i, kBlack);
        SetPixel(image, n - 1, i, kBlack);
    }

    // Seven bars k = −3 .. 3 with heights of a Gaussian of standard deviation 1.25 bars;
    // the outermost keep two pixels so that they stay visible.
    const double sigmaBars = 1.25;
    const int pitch = layout.barWidth + layout.barGap;
    for (int k = -3; k <= 3; ++k) {
        const double share = std::exp(-(k * k) / (2.0 * sigmaBars * sigmaBars));
        const int height = std::max(2, static_cast<int>(std::lround(layout.tallestBar * share)));
        const int left = layout.firstBarX + (k + 3) * pitch;
        for (int x = left; x < left + layout.barWidth; ++x) {
            for (int y = layout.baseline - height + 1; y <= layout.baseline; ++y) {
                SetPixel(image, x, y, kDarkBlue);
            }
        }
    }

    // The bell curve over the same centre and spread, one pixel wide. Each column
    // reaches down to one row above the lower of its neighbours, so the steep flanks
    // stay unbroken and the curve is as symmetric as the bars beneath it.
    const double centre = layout.firstBarX + 3 * pitch + (layout.barWidth - 1) / 2.0;
    const double sigma = sigmaBars * pitch;
    const double peak = layout.baseline + 1 - layout.curveTop;
    auto curveRow = [&](int x) {
        const double d = x - centre;
        const int row = static_cast<int>(
            std::lround(layout.baseline + 1 - peak * std::exp(-(d * d) / (2.0 * sigma * sigma))));
        return std::min(row, layout.baseline);
    };
    for (int x = 1; x < n - 1; ++x) {
        const int y = curveRow(x);
        int lowest = y;
        if (x > 1) lowest = std::max(lowest, curveRow(x - 1) - 1);
        if (x + 1 < n - 1) lowest = std::max(lowest, curveRow(x + 1) - 1);
        for (int row = y; row <= lowest; ++row) SetPixel(image, x, row, kRed);
    }
    return image;
}

// ---------------------------------------------------------------- the icon, drawn

// The icon for the desktop's larger sizes and as a scalable picture, from one drawing in
// units of 1/256 of its side: the same white square in a black frame, seven dark-blue
// bars of Gaussian heights falling off symmetrically from the middle, and the red bell
// curve of the same centre and spread across them. The PNG sizes and the SVG are both
// made from the shapes below, so they agree.
struct IconShapes {
    double frame = 8;  // frame width
    std::vector<QRectF> bars;
    std::vector<QPointF> curve;
    double curveWidth = 8;
};

IconShapes IconDrawing()
{
    IconShapes shapes;
    constexpr double kSide = 256, kBase = 232, kTallest = 184, kBar = 18, kGap = 12;
    constexpr double kSigmaBars = 1.25;
    const double pitch = kBar + kGap;
    const double centre = kSide / 2;
    for (int k = -3; k <= 3; ++k) {
        const double share = std::exp(-(k * k) / (2.0 * kSigmaBars * kSigmaBars));
        const double height = std::max(16.0, kTallest * share);
        const double left = centre + k * pitch - kBar / 2;
        shapes.bars.emplace_back(left, kBase - height, kBar, height);
    }
    const double sigma = kSigmaBars * pitch;
    const double peak = kTallest + 24;
    for (double x = shapes.frame + 4; x <= kSide - shapes.frame - 4; x += 2) {
        const double d = x - centre;
        shapes.curve.emplace_back(x, kBase - peak * std::exp(-(d * d) / (2.0 * sigma * sigma)));
    }
    return shapes;
}

QImage DrawIcon(int size)
{
    const IconShapes shapes = IconDrawing();
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(size / 256.0, size / 256.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kVgaPalette[kDarkBlue]));
    for (const QRectF& bar : shapes.bars) painter.drawRect(bar);
    QPen curve(QColor(kVgaPalette[kRed]), shapes.curveWidth, Qt::SolidLine, Qt::RoundCap,
               Qt::RoundJoin);
    painter.setPen(curve);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(shapes.curve.data(), static_cast<int>(shapes.curve.size()));
    painter.setPen(QPen(Qt::black, shapes.frame, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const double half = shapes.frame / 2;
    painter.drawRect(QRectF(half, half, 256 - shapes.frame, 256 - shapes.frame));
    return image;
}

QByteArray IconSvg()
{
    const IconShapes shapes = IconDrawing();
    auto number = [](double v) { return QByteArray::number(v, 'g', 6); };
    QByteArray svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n"
        "<rect x=\"0\" y=\"0\" width=\"256\" height=\"256\" fill=\"#ffffff\"/>\n";
    for (const QRectF& bar : shapes.bars) {
        svg += "<rect x=\"" + number(bar.x()) + "\" y=\"" + number(bar.y()) + "\" width=\"" +
               number(bar.width()) + "\" height=\"" + number(bar.height()) +
               "\" fill=\"#000080\"/>\n";
    }
    svg += "<polyline fill=\"none\" stroke=\"#ff0000\" stroke-width=\"" +
           number(shapes.curveWidth) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" points=\"";
    for (const QPointF& p : shapes.curve) svg += number(p.x()) + "," + number(p.y()) + " ";
    svg += "\"/>\n";
    const double half = shapes.frame / 2;
    svg += "<rect x=\"" + number(half) + "\" y=\"" + number(half) + "\" width=\"" +
           number(256 - shapes.frame) + "\" height=\"" + number(256 - shapes.frame) +
           "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" + number(shapes.frame) +
           "\"/>\n</svg>\n";
    return svg;
}

}  // namespace

int main(int argc, char** argv)
{
    // The fonts need a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);

    if (argc != 2) {
        std::fprintf(stderr, "使い方: kurvalin-make-pictures 出力フォルダ\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    struct Output {
        const char* name;
        QImage image;
    };
    const Output outputs[] = {
        // 32: bars two pixels wide with two-pixel gaps, centred in the frame.
        {"app-32.png", MakeIcon({32, 3, 2, 2, 29, 23, 7})},
        // 16: bars one pixel wide with one-pixel gaps; seven of them fill 13 of the 14
        // inner columns, so the picture sits half a pixel left of the centre.
        {"app-16.png", MakeIcon({16, 2, 1, 1, 13, 10, 4})},
        {"formula.png", DrawFormulaPicture(1)},
        // The desktop's other sizes, drawn.
        {"icons/kurvalin-24.png", DrawIcon(24)},
        {"icons/kurvalin-48.png", DrawIcon(48)},
        {"icons/kurvalin-64.png", DrawIcon(64)},
        {"icons/kurvalin-128.png", DrawIcon(128)},
        {"icons/kurvalin-256.png", DrawIcon(256)},
    };
    dir.mkpath(QStringLiteral("icons"));
    {
        QFile svg(dir.filePath(QStringLiteral("icons/kurvalin.svg")));
        if (!svg.open(QIODevice::WriteOnly) || svg.write(IconSvg()) < 0) {
            std::fprintf(stderr,
                         "kurvalin-make-pictures: icons/kurvalin.svg に書き込めませんでした\n");
            return 1;
        }
        std::printf("%s\n", svg.fileName().toLocal8Bit().constData());
    }
    for (const Output& output : outputs) {
        const QString path = dir.filePath(QString::fromLatin1(output.name));
        if (output.image.isNull()) {
            std::fprintf(stderr, "kurvalin-make-pictures: %s: 絵が枠に収まりません\n", output.name);
            return 1;
        }
        if (!output.image.save(path, "PNG")) {
            std::fprintf(stderr, "kurvalin-make-pictures: ファイルに書き込めませんでした: %s\n",
                         path.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%s\n", path.toLocal8Bit().constData());
    }
    return 0;
}
