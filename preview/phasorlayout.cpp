/*
 * Works out the circle's side with the text beside it and with the text below it, and takes the
 * larger; map() then places points of the unit circle in that square.
 */
#include "preview/phasorlayout.h"

#include <algorithm>

PhasorLayout PhasorLayout::of(const QSizeF& size, const QSizeF& textSize, double textHeight)
{
    PhasorLayout layout;
    // Room for a label beyond the circle's edge on every side.
    const double margin = 2.0 * textHeight;
    // For a picture of 400 × 300, text of 100 × 60 and a text height of 10, the margin is 20:
    // beside gives 240, below gives 180, so the text goes beside.
    const double besideSide = std::min(size.width() - textSize.width() - margin, size.height()) - 2.0 * margin;
    const double belowSide = std::min(size.width(), size.height() - textSize.height() - margin) - 2.0 * margin;
    if (besideSide >= belowSide) {
        // A picture too small for text and margins would give a negative side.
        const double side = std::max(0.0, besideSide);
        layout.circle = QRectF(margin, (size.height() - side) / 2.0, side, side);
        layout.text = QRectF(layout.circle.right() + margin + textHeight, (size.height() - textSize.height()) / 2.0,
                             textSize.width(), textSize.height());
    } else {
        const double side = std::max(0.0, belowSide);
        layout.circle = QRectF((size.width() - side) / 2.0, margin, side, side);
        layout.text = QRectF((size.width() - textSize.width()) / 2.0, layout.circle.bottom() + margin,
                             textSize.width(), textSize.height());
    }
    return layout;
}

QPointF PhasorLayout::map(double x, double y) const
{
    const QPointF centre = circle.center();
    const double radius = circle.width() / 2.0;
    // Minus, because y grows downwards in the picture.
    return QPointF(centre.x() + x * radius, centre.y() - y * radius);
}
