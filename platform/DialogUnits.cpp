/*
 * Measures the template font for the two base units that dialog units scale.
 */
#include "DialogUnits.h"

#include <QFontMetricsF>
#include <QString>
#include <cmath>

DialogUnits DialogUnits::FromFont(const QFont& font)
{
    QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits units;
    // The total advance of the 52 letters divided by 52, rounded: for example, 312 pixels gives 6.
    units.baseX = static_cast<int>(std::lround(metrics.horizontalAdvance(letters) / 52.0));
    units.baseY = static_cast<int>(std::lround(metrics.height()));
    return units;
}
