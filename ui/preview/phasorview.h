#pragma once

#include "preview/phasordiagram.h"
#include "preview/phasorlayout.h"

#include <QWidget>

// Draws a step's phasor diagram: the circle with its axes, one arrow per signal (currents
// thick, the first voltage set thin, the second dashed, each in its phase's colour, labelled
// IA … UT), the values at the circle, and the symmetrical components beside it.
class PhasorView : public QWidget {
    Q_OBJECT

public:
    explicit PhasorView(QWidget* parent = nullptr);

    // title: which step it is ("Воздействие 2"); empty with an empty diagram.
    void setDiagram(const PhasorDiagram& diagram, const QString& title);
    const PhasorDiagram& diagram() const { return mDiagram; }
    const QString& title() const { return mTitle; }
    // Where the circle and the text lie at the view's size.
    PhasorLayout layout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList textLines() const;

    PhasorDiagram mDiagram;
    QString mTitle;
};
