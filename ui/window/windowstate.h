#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QOperatingSystemVersion;
class QSettings;

// What the main window keeps of itself between starts (size and place, the toolbars, the two
// splitters, whether the projects panel is hidden) in the settings store, and how it opens the first time: large enough for a
// five-step test with its results on a 1366 × 768 laptop screen, and no larger than the screen.
// Stores written before these keys existed read as a first start.
class WindowState {
public:
    static constexpr char kGeometry[] = "WindowGeometry";
    static constexpr char kToolbars[] = "WindowToolbars";
    static constexpr char kProjectsSplitter[] = "SplitterProjects";
    static constexpr char kStepsSplitter[] = "SplitterSteps";
    static constexpr char kProjectsPanelHidden[] = "ProjectsPanelHidden";

    // The largest size a first start takes; on a larger screen the window does not fill it.
    static constexpr int kFirstStartMaxWidth = 1600;
    static constexpr int kFirstStartMaxHeight = 1000;
    // Room the window system's frame and title bar take around the window's own area: above
    // it, and on its left and right together.
    static constexpr int kFrameAllowance = 40;
    static constexpr int kSideFrameAllowance = 16;

    struct Saved {
        QByteArray geometry;
        QByteArray toolbars;
        QByteArray projectsSplitter;
        QByteArray stepsSplitter;
        // The splitter keeps its panels' sizes, not whether one was hidden; a store without the
        // key shows the panel.
        bool projectsPanelHidden = false;
        bool empty() const { return geometry.isEmpty(); }
    };

    static Saved load(const QSettings& settings);
    static void save(QSettings& settings, const Saved& saved);

    // The window's area (without its frame) at a first start, centred on the screen's available
    // area.
    static QRect firstStartGeometry(const QRect& available);
    // The projects tree gets a fifth of the width (at least `minimumTree`), the steps two thirds
    // of the height below the name field: the rest goes to what is read and edited most.
    static QList<int> firstStartProjectsSplit(int total, int minimumTree = 180);
    // The steps take two thirds of the height, but leave the tests list below them at least
    // `minimumTests` (room for kFirstStartTestRows tests).
    static QList<int> firstStartStepsSplit(int total, int minimumTests = 0);
    static constexpr int kFirstStartTestRows = 6;
    // Only a screen as high as a 1366 × 768 laptop's (less its task bar) has room for both: on a
    // lower one the steps keep their two thirds.
    static constexpr int kTestsRoomScreenHeight = 700;
    static bool keepsTestsRoom(int availableHeight) { return availableHeight >= kTestsRoomScreenHeight; }

    // The style sheet of the tables' headings on this system: on Windows 10 the native headings
    // show no lines between the columns. Empty elsewhere.
    static QString headerStyleSheet(const QOperatingSystemVersion& system);

    // The height a dialog may take on a screen `available` high, with its frame.
    static int dialogHeightLimit(int availableHeight) { return availableHeight - kFrameAllowance; }
};
