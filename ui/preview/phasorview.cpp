/*
 * Paints one step's phasor diagram and the lines of text that go with it. setDiagram only stores
 * the diagram and its title and asks for a repaint; the drawing happens later in paintEvent. The
 * same text lines are measured for the layout and then painted, so what is reserved and what is
 * drawn agree. Arrow coordinates are in units of the circle's radius with y pointing up, and the
 * layout maps them to pixels.
 */
#include "ui/preview/phasorview.h"

#include "ui/preview/previewpalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace {

constexpr double kHeadLength = 10.0;
constexpr double kHeadHalfWidth = 4.0;

void drawArrow(QPainter& painter, const QPointF& from, const QPointF& to, const QColor& colour)
{
    const QLineF line(from, to);
    // Lines under one pixel are not drawn, which also keeps a zero length out of the divisions
    // below.
    if (line.length() < 1.0)
        return;
    painter.drawLine(line);
    const QPointF unit = (to - from) / line.length();
    // The unit vector turned by a quarter, along which the base of the head spreads to both sides.
    const QPointF normal(-unit.y(), unit.x());
    // A short arrow gets a shorter head, so that half of its shaft stays visible: 12 pixels long
    // gives a head of 6, not 10.
    const double head = std::min(kHeadLength, line.length() / 2.0);
    const QPointF base = to - unit * head;
    QPainterPath path;
    path.moveTo(to);
    path.lineTo(base + normal * kHeadHalfWidth);
    path.lineTo(base - normal * kHeadHalfWidth);
    path.closeSubpath();
    // The head is filled without an outline, so a thick or dashed pen does not distort it; the
    // restore gives the caller its pen back.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

PhasorView::PhasorView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("phasorView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void PhasorView::setDiagram(const PhasorDiagram& diagram, const QString& title)
{
    mDiagram = diagram;
    mTitle = title;
    update();
}

QSize PhasorView::sizeHint() const
{
    return QSize(420, 320);
}

QSize PhasorView::minimumSizeHint() const
{
    return QSize(200, 160);
}

QStringList PhasorView::textLines() const
{
    QStringList lines;
    if (!mTitle.isEmpty())
        lines << mTitle;
    if (!mDiagram.currentScaleText().isEmpty())
        lines << tr("Ток на окружности: %1").arg(mDiagram.currentScaleText());
    if (!mDiagram.voltageScaleText().isEmpty())
        lines << tr("Напряжение на окружности: %1").arg(mDiagram.voltageScaleText());
    // The empty line sets the components apart from the title and the scales.
    lines << QString() << mDiagram.componentLines();
    return lines;
}

PhasorLayout PhasorView::layout() const
{
    const QFontMetricsF metrics(font());
    const QStringList lines = textLines();
    double textWidth = 0.0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // One line spacing per entry, the same advance paintEvent uses, and the width of the longest
    // line.
    const QSizeF textSize(textWidth, metrics.lineSpacing() * lines.size());
    return PhasorLayout::of(size(), textSize, metrics.height());
}

void PhasorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    if (mDiagram.isEmpty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("Выберите воздействие ручного теста"));
        return;
    }

    const QStringList lines = textLines();
    // The local variable hides the method of the same name, hence this->.
    const PhasorLayout layout = this->layout();

    // The circle, its axes and a half-scale ring.
    const QColor grid = palette().color(QPalette::Mid);
    painter.setPen(QPen(grid, 1.0));
    painter.drawEllipse(layout.circle);
    painter.setPen(QPen(grid, 1.0, Qt::DotLine));
    // The corners are top left and bottom right: y grows upwards in the diagram but downwards on
    // the screen.
    painter.drawEllipse(QRectF(layout.map(-0.5, 0.5), layout.map(0.5, -0.5)));
    painter.drawLine(layout.map(-1.0, 0.0), layout.map(1.0, 0.0));
    painter.drawLine(layout.map(0.0, -1.0), layout.map(0.0, 1.0));
    painter.setPen(palette().color(QPalette::Text));
    const double gap = metrics.height() * 0.3;
    const QPointF east = layout.map(1.0, 0.0);
    painter.drawText(QPointF(east.x() + gap, east.y() + metrics.ascent() / 2.0), QStringLiteral("0°"));
    const QPointF north = layout.map(0.0, 1.0);
    painter.drawText(QPointF(north.x() + gap, north.y() - gap), QStringLiteral("90°"));

    const QPointF centre = layout.map(0.0, 0.0);
    bool anyArrow = false;
    for (const PhasorDiagram::Arrow& arrow : mDiagram.arrows()) {
        if (!arrow.drawn)
            continue;
        // Counted before drawing: an arrow too short for drawArrow still gets its label, and the
        // message about zero signals stays away.
        anyArrow = true;
        const QColor colour = previewColour(WaveformPlot::colourOf(arrow.signal));
        const bool current = arrow.kind == PhasorDiagram::Kind::Current;
        QPen pen(colour, current ? 3.0 : 1.6);
        if (arrow.kind == PhasorDiagram::Kind::VoltageSecond)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        const QPointF tip = layout.map(arrow.x, arrow.y);
        drawArrow(painter, centre, tip, colour);
        // The label just beyond the tip, away from the centre.
        const double along = arrow.length > 0.0 ? 1.0 / arrow.length : 0.0;
        // The direction comes from the arrow stretched to the full circle, so it stays exact for a
        // tiny arrow.
        const QPointF outward = layout.map(arrow.x * along, arrow.y * along) - centre;
        const double norm = std::hypot(outward.x(), outward.y());
        // The label's distance from the tip depends on the font alone: 0.8 of the text height, or
        // 12 pixels for a height of 15.
        const QPointF offset = norm > 0.0 ? outward / norm * metrics.height() * 0.8 : QPointF();
        const double width = metrics.horizontalAdvance(arrow.label);
        painter.setPen(colour);
        painter.drawText(QPointF(tip.x() + offset.x() - width / 2.0, tip.y() + offset.y() + metrics.ascent() / 2.0),
                         arrow.label);
    }
    if (!anyArrow) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(layout.circle, Qt::AlignCenter | Qt::TextWordWrap, tr("Все сигналы равны нулю"));
    }

    painter.setPen(palette().color(QPalette::Text));
    // drawText takes the baseline, so the first line starts one ascent below the top.
    double y = layout.text.top() + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(QPointF(layout.text.left(), y), line);
        y += metrics.lineSpacing();
    }
}
