#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where the phasor diagram puts its circle and its text: the text beside the circle where the
// picture is wide, below it where it is tall; the circle as large as the rest allows, with room
// around it for the arrows' labels.
struct PhasorLayout {
    QRectF circle; // the square the circle of radius 1 is drawn in
    QRectF text;

    // textSize: the size the lines of text take in the picture's font.
    static PhasorLayout of(const QSizeF& size, const QSizeF& textSize, double textHeight);

    // A point of the diagram (radius 1, y up) in the picture.
    QPointF map(double x, double y) const;
};
