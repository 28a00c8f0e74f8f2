#pragma once

#include "preview/timewindow.h"

#include <QTimer>
#include <QWidget>

class WaveformPreviewer;
struct WaveformLayout;

// Draws the waveform picture a WaveformPreviewer makes: lanes of curves over a common time
// axis, the step boundaries with their numbers, the block contact's lane after a run. The
// time axis zooms with the wheel around the pointer (and with + and −), pans by dragging,
// with Shift and the wheel or with the arrow keys, and shows the whole test again on a double
// click or Home. What is in view is asked of the previewer in detail once the user pauses.
class WaveformView : public QWidget {
    Q_OBJECT

public:
    explicit WaveformView(WaveformPreviewer* previewer, QWidget* parent = nullptr);

    const TimeWindow& window() const { return mWindow; }
    void showAll();
    void zoom(double factor);
    void showWindow(double from, double to);
    // The layout of the picture at the view's size.
    WaveformLayout layout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void windowChanged(double from, double to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void plotReplaced();
    void windowMoved();
    void requestDetail();
    void updateMinimumHeight();

    WaveformPreviewer* mPreviewer;
    TimeWindow mWindow;
    QTimer mDetailTimer;
    bool mDragging = false;
    double mDragX = 0.0;
};
