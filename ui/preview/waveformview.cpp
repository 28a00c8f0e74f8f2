/*
 * Shows the previewer's plot through a movable time window. Wheel, mouse, keys and the public
 * methods change that window and then go through windowMoved, which tells listeners, repaints at
 * once with the points at hand and starts a short timer; when it runs out, requestDetail asks the
 * previewer for points that suit the window and the width in pixels. A replaced plot takes a
 * similar path, while an updated one only leads to a new minimum height and a repaint. Painting
 * and mouse handling both take their geometry from layout(), so a time under the pointer matches
 * the one drawn there.
 */
#include "ui/preview/waveformview.h"

#include "preview/waveformlayout.h"
#include "preview/waveformpreviewer.h"
#include "ui/preview/previewpalette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One wheel notch zooms by this factor; a key press pans by this share of the view.
constexpr double kZoomStep = 0.8;
constexpr double kPanShare = 0.2;
// Detail is asked for once the window has rested this long.
constexpr int kDetailDelayMs = 80;

// Gives tick labels as many decimals as the tick step needs; the step must be above zero for the
// logarithm.
QString timeText(double seconds, double step)
{
    // A step of 0.05 gives 1.3, rounded up to 2 decimals; a step of 10 gives -1, raised to 0. The
    // small subtraction keeps a rounding error in the logarithm of 0.1 from adding a second
    // decimal.
    const int decimals = std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
    return QString::number(seconds, 'f', decimals);
}

// Scales are round values: 2.5, 0.05, 10000 (never "1e+04").
QString scaleText(double scale)
{
    return scale >= 1000.0 ? QString::number(scale, 'f', 0) : QString::number(scale, 'g', 4);
}

// The indexes [first, last) of the points to draw for [from, to): those inside and one on
// each side, so that a curve runs on to the edges.
std::pair<std::size_t, std::size_t> visibleRange(const TracePoints& points, double from, double to)
{
    // Both searches need the times in ascending order. With times 0, 1, 2, 3, 4 and a window from
    // 1.5 to 2.5 they find [2, 3), widened below to [1, 4). If no point lies inside, the two
    // neighbours remain and their line still crosses the window.
    const auto begin = std::lower_bound(points.times.begin(), points.times.end(), from);
    const auto end = std::upper_bound(begin, points.times.end(), to);
    std::size_t first = std::size_t(begin - points.times.begin());
    std::size_t last = std::size_t(end - points.times.begin());
    if (first > 0)
        --first;
    if (last < points.size())
        ++last;
    return {first, last};
}

} // namespace

WaveformView::WaveformView(WaveformPreviewer* previewer, QWidget* parent) : QWidget(parent), mPreviewer(previewer)
{
    setObjectName(QStringLiteral("waveformView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Takes the focus by click and by Tab; without it the keys below would not arrive.
    setFocusPolicy(Qt::StrongFocus);
    mDetailTimer.setSingleShot(true);
    mDetailTimer.setInterval(kDetailDelayMs);
    connect(&mDetailTimer, &QTimer::timeout, this, &WaveformView::requestDetail);
    connect(previewer, &WaveformPreviewer::plotReplaced, this, &WaveformView::plotReplaced);
    connect(previewer, &WaveformPreviewer::plotUpdated, this, [this] {
        updateMinimumHeight();
        update();
    });
    // The previewer may already hold a plot, for which no signal will come, so its duration and
    // height are taken over here.
    plotReplaced();
}

QSize WaveformView::sizeHint() const
{
    return QSize(520, 360);
}

QSize WaveformView::minimumSizeHint() const
{
    return QSize(240, 160);
}

WaveformLayout WaveformView::layout() const
{
    // Worked out anew on each call from the plot, the size and the font, so nothing has to be
    // refreshed when one of them changes.
    return WaveformLayout::of(mPreviewer->plot(), size(), QFontMetricsF(font()).height());
}

void WaveformView::plotReplaced()
{
    const WaveformPlot& plot = mPreviewer->plot();
    // Edits that keep the test's length keep the stretch in view.
    if (plot.duration() != mWindow.duration()) {
        mWindow.setDuration(plot.duration());
        emit windowChanged(mWindow.from(), mWindow.to());
    }
    updateMinimumHeight();
    mDetailTimer.start();
    update();
}

void WaveformView::updateMinimumHeight()
{
    // Rounded up, so that a fraction of a pixel is not cut off the layout.
    setMinimumHeight(int(std::ceil(WaveformLayout::minimumHeight(mPreviewer->plot(), QFontMetricsF(font()).height()))));
}

void WaveformView::windowMoved()
{
    emit windowChanged(mWindow.from(), mWindow.to());
    // Each move starts the wait again, so a drag asks for detail when it pauses and not at every
    // pixel.
    mDetailTimer.start();
    update();
}

void WaveformView::requestDetail()
{
    // At least one pixel is asked for, even when the view is too narrow to leave room beside the
    // labels.
    mPreviewer->setWindow(mWindow.from(), mWindow.to(), std::max(1, int(layout().marks.width())));
}

void WaveformView::showAll()
{
    mWindow.showAll();
    windowMoved();
}

void WaveformView::zoom(double factor)
{
    // Zooms about the middle of the window; a factor below 1 shows a shorter stretch.
    mWindow.zoom(factor, (mWindow.from() + mWindow.to()) / 2.0);
    windowMoved();
}

void WaveformView::showWindow(double from, double to)
{
    mWindow.show(from, to);
    windowMoved();
}

void WaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Another width calls for another number of points, though the window itself has not moved.
    mDetailTimer.start();
}

void WaveformView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel reports 120 per notch; finer devices report parts of it, so 30 counts as a
    // quarter notch.
    const double notches = event->angleDelta().y() / 120.0;
    // A purely horizontal movement is passed on to the parent.
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    // Turning the wheel up pans towards earlier times with Shift held; otherwise it zooms in about
    // the time under the pointer. The factor is a power, so two notches up give 0.64 and one down
    // gives 1.25.
    if (event->modifiers() & Qt::ShiftModifier)
        mWindow.pan(-notches * kPanShare * mWindow.span());
    else
        mWindow.zoom(std::pow(kZoomStep, notches), layout().timeAt(event->position().x(), mWindow));
    windowMoved();
    event->accept();
}

void WaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        mDragging = true;
        mDragX = event->localPos().x();
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void WaveformView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mDragging)
        return;
    const double dx = event->localPos().x() - mDragX;
    // Moved along with the pointer, so each event pans only by the distance since the last one.
    mDragX = event->localPos().x();
    const double width = std::max(1.0, layout().marks.width());
    // The sign makes the curves follow the hand: 50 pixels to the right on a width of 500 with a
    // span of 2 s moves the window 0.2 s earlier.
    mWindow.pan(-dx / width * mWindow.span());
    windowMoved();
}

void WaveformView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of whichever button ends the drag.
    mDragging = false;
    unsetCursor();
    QWidget::mouseReleaseEvent(event);
}

void WaveformView::mouseDoubleClickEvent(QMouseEvent*)
{
    // The base class is left out on purpose of the drag: its handler would call mousePressEvent
    // and start one.
    showAll();
}

void WaveformView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus shares a key with the equals sign, so zooming in works without Shift.
    case Qt::Key_Equal:
        zoom(kZoomStep);
        return;
    case Qt::Key_Minus:
        // The inverse of the step for plus: 0.8 times 1.25 is 1.
        zoom(1.0 / kZoomStep);
        return;
    case Qt::Key_Left:
        mWindow.pan(-kPanShare * mWindow.span());
        windowMoved();
        return;
    case Qt::Key_Right:
        mWindow.pan(kPanShare * mWindow.span());
        windowMoved();
        return;
    case Qt::Key_Home:
        showAll();
        return;
    default:
        // Keys not used here go on to the base class, which lets the parent have them.
        QWidget::keyPressEvent(event);
    }
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const WaveformPlot& plot = mPreviewer->plot();
    const QColor text = palette().color(QPalette::Text);
    const QColor grid = palette().color(QPalette::Midlight);
    const QFontMetricsF metrics(font());
    // Without lanes there is nothing to lay out, so a text fills the view instead.
    if (!plot.message().isEmpty() || plot.lanes().empty()) {
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         plot.message().isEmpty() ? tr("Нет сигнала") : plot.message());
        return;
    }
    const WaveformLayout l = layout();
    // Holds lane numbers in the order of their places. The layout is indexed by place and the plot
    // by number: with 0 and 2 shown, lane 2 is drawn in l.lanes[1].
    const std::vector<int> shown = plot.shownLanes();
    const double from = mWindow.from();
    const double to = mWindow.to();

    // Lanes: frame, zero line, title (in the colour of a lane's only signal where it plays on
    // an output), the signals' labels where a lane holds several, and the scale.
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const WaveformPlot::Lane& lane = plot.lanes()[std::size_t(shown[k])];
        const QRectF& r = l.lanes[k];
        painter.setPen(QPen(grid, 1.0));
        painter.drawRect(r);
        painter.setPen(QPen(grid, 1.0, Qt::DotLine));
        painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        std::vector<const WaveformPlot::Trace*> members;
        for (const WaveformPlot::Trace& trace : plot.traces()) {
            if (trace.lane == shown[k])
                members.push_back(&trace);
        }
        const QRectF label(l.labels.left() + 4.0, r.top(), l.labels.width() - 8.0, r.height());
        const bool marked = members.size() == 1 && members.front()->highlighted;
        painter.setPen(marked ? previewColour(members.front()->colour) : text);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(lane.title, Qt::ElideRight, label.width()));
        painter.setPen(text);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignBottom,
                         QStringLiteral("±%1 %2").arg(scaleText(lane.scale), lane.unit));
        // With a single signal the title is label enough.
        if (members.size() < 2)
            continue;
        double x = label.left();
        for (const WaveformPlot::Trace* trace : members) {
            // A hidden signal keeps its label, in the faint grid colour, so the others do not
            // shift.
            painter.setPen(trace->visible ? previewColour(trace->colour) : grid);
            painter.drawText(QPointF(x, r.center().y() + metrics.ascent() / 2.0), trace->label);
            x += metrics.horizontalAdvance(trace->label + QLatin1Char(' '));
        }
    }

    // Step boundaries and numbers, where there is room for them.
    double lastNumberRight = -1e9;
    for (const WaveformPlot::StepMark& mark : plot.stepMarks()) {
        if (mark.time < from || mark.time > to)
            continue;
        const double x = l.xOf(mark.time, mWindow);
        painter.setPen(QPen(grid.darker(130), 1.0, Qt::DashLine));
        painter.drawLine(QPointF(x, l.marks.bottom()), QPointF(x, l.axis.top()));
        const QString number = QString::number(mark.number);
        // The boundary is drawn in either case, its number only if it starts right of the previous
        // one. If that ended at 116, a mark at 110 stays without a number and one at 120 gets it.
        // This relies on the marks coming in order of time.
        if (x - 2.0 > lastNumberRight) {
            painter.setPen(text);
            painter.drawText(QPointF(x + 2.0, l.marks.bottom() - metrics.descent() - 2.0), number);
            lastNumberRight = x + 2.0 + metrics.horizontalAdvance(number);
        }
    }

    // Where the test plays a stretch of the recording, what it leaves out is greyed and the
    // stretch's ends are drawn, so that the picture shows what the run will play.
    if (const std::optional<WaveformPlot::Stretch>& played = plot.played()) {
        // Half transparent and painted before the curves, so the grid shows through and the curves
        // stay clear on top.
        const QColor leftOut(grid.red(), grid.green(), grid.blue(), 90);
        const double top = l.marks.bottom();
        const double bottom = l.axis.top();
        const auto shade = [&](double t1, double t2) {
            // Drops parts outside the window as well as empty ones, such as the first when the
            // stretch starts at 0. With a window of 1 to 3 s and a stretch of 2 to 5 s, only 1 to
            // 2 s is greyed.
            if (t2 <= from || t1 >= to || t2 <= t1)
                return;
            const double x1 = l.xOf(std::max(t1, from), mWindow);
            const double x2 = l.xOf(std::min(t2, to), mWindow);
            painter.fillRect(QRectF(QPointF(x1, top), QPointF(x2, bottom)), leftOut);
        };
        shade(0.0, played->from);
        shade(played->to, plot.duration());
        painter.setPen(QPen(text, 1.5));
        for (double t : {played->from, played->to}) {
            if (t >= from && t <= to) {
                const double x = l.xOf(t, mWindow);
                painter.drawLine(QPointF(x, top), QPointF(x, bottom));
            }
        }
    }

    // The curves, clipped to their lanes.
    for (std::size_t t = 0; t < plot.traces().size(); ++t) {
        const WaveformPlot::Trace& trace = plot.traces()[t];
        // A trace whose lane is not among those shown has no place to be drawn in.
        const auto lanePlace = std::find(shown.begin(), shown.end(), trace.lane);
        if (!trace.visible || lanePlace == shown.end())
            continue;
        const std::size_t k = std::size_t(lanePlace - shown.begin());
        const WaveformPlot::Lane& lane = plot.lanes()[std::size_t(trace.lane)];
        const TracePoints& points = plot.points(int(t), from, to);
        // The points handed over may reach past the window; this picks the ones needed.
        const auto [first, last] = visibleRange(points, from, to);
        QPolygonF line;
        line.reserve(int(last - first));
        for (std::size_t i = first; i < last; ++i)
            line << QPointF(l.xOf(points.times[i], mWindow), l.yOf(k, points.values[i], lane));
        QPen pen(previewColour(trace.colour), trace.highlighted ? 1.4 : 1.0);
        if (trace.dashed)
            pen.setStyle(Qt::DashLine);
        painter.save();
        // Cuts off the neighbouring points beyond the edges; the restore lifts the clip before the
        // next lane.
        painter.setClipRect(l.lanes[k]);
        painter.setPen(pen);
        painter.drawPolyline(line);
        painter.restore();
    }
    // The block contact: high while it reads "Откл".
    if (!l.contact.isEmpty()) {
        const QRectF& r = l.contact;
        painter.setPen(QPen(grid, 1.0));
        painter.drawRect(r);
        painter.setPen(text);
        painter.drawText(QRectF(l.labels.left() + 4.0, r.top(), l.labels.width() - 8.0, r.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, tr("БК"));
        // The two levels lie a quarter of the height from the edges: for a strip 40 high, 10 below
        // its top and 10 above its bottom.
        const double high = r.top() + r.height() * 0.25;
        const double low = r.bottom() - r.height() * 0.25;
        const QColor tripped(0xC6, 0x28, 0x28);
        painter.save();
        painter.setClipRect(r);
        for (const ContactSpan& span : plot.contact()) {
            if (span.to < from || span.from > to)
                continue;
            // The ends may lie outside the window; the clip set above trims them.
            const double x1 = l.xOf(span.from, mWindow);
            const double x2 = l.xOf(span.to, mWindow);
            const double y = span.tripped ? high : low;
            if (span.tripped)
                painter.fillRect(QRectF(QPointF(x1, high), QPointF(x2, low)), QColor(0xC6, 0x28, 0x28, 40));
            painter.setPen(QPen(span.tripped ? tripped : text, 2.0));
            painter.drawLine(QPointF(x1, y), QPointF(x2, y));
            // The upright at the start of a span joins it to the level of the one before.
            painter.drawLine(QPointF(x1, high), QPointF(x1, low));
        }
        painter.restore();
        painter.setPen(text);
        painter.drawText(QPointF(r.right() - metrics.horizontalAdvance(tr("Откл")) - 2.0, high - 2.0), tr("Откл"));
    }

    // The time axis.
    painter.setPen(text);
    const double tickWidth = metrics.horizontalAdvance(QStringLiteral("000.000")) * 1.5;
    // As many ticks as there is room for, at least two: an axis of 600 with 75 per tick gives 8.
    const int count = std::max(2, int(l.axis.width() / tickWidth));
    // Taken from the same count as the ticks, to choose the decimals of their labels.
    const double step = TimeWindow::niceStep(mWindow.span() / count);
    for (double t : mWindow.ticks(count)) {
        const double x = l.xOf(t, mWindow);
        painter.drawLine(QPointF(x, l.axis.top()), QPointF(x, l.axis.top() + 4.0));
        const QString label = timeText(t, step);
        painter.drawText(QPointF(x - metrics.horizontalAdvance(label) / 2.0, l.axis.top() + 4.0 + metrics.ascent()), label);
    }
    // The axis title stands in the label column, on the baseline of the tick labels.
    painter.drawText(QPointF(l.labels.left() + 4.0, l.axis.top() + 4.0 + metrics.ascent()), tr("t, с"));
}
