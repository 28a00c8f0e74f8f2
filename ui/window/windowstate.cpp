/*
 * Moves the window's saved layout between a settings store and a plain struct, and computes the
 * sizes used when there is none. The functions hold no state: each result depends only on the
 * arguments and the header's constants, so they need no window.
 */
#include "ui/window/windowstate.h"

#include <QOperatingSystemVersion>
#include <QSettings>

#include <algorithm>

namespace {

// A missing key gives an invalid QVariant, which converts to an empty array.
QByteArray readBytes(const QSettings& settings, const char* key)
{
    return settings.value(QString::fromLatin1(key)).toByteArray();
}

} // namespace

WindowState::Saved WindowState::load(const QSettings& settings)
{
    // The values fill Saved by position: swapping two of its byte arrays there would compile and
    // mix them up here.
    return {readBytes(settings, kGeometry), readBytes(settings, kToolbars), readBytes(settings, kProjectsSplitter),
            readBytes(settings, kStepsSplitter), settings.value(QString::fromLatin1(kProjectsPanelHidden)).toBool()};
}

void WindowState::save(QSettings& settings, const Saved& saved)
{
    settings.setValue(QString::fromLatin1(kGeometry), saved.geometry);
    settings.setValue(QString::fromLatin1(kToolbars), saved.toolbars);
    settings.setValue(QString::fromLatin1(kProjectsSplitter), saved.projectsSplitter);
    settings.setValue(QString::fromLatin1(kStepsSplitter), saved.stepsSplitter);
    settings.setValue(QString::fromLatin1(kProjectsPanelHidden), saved.projectsPanelHidden);
    // Writes pending changes out now instead of leaving them to the event loop or the destructor.
    settings.sync();
}

QRect WindowState::firstStartGeometry(const QRect& available)
{
    const QSize size(std::min(available.width() - kSideFrameAllowance, kFirstStartMaxWidth),
                     std::min(available.height() - kFrameAllowance, kFirstStartMaxHeight));
    QRect geometry(QPoint(0, 0), size);
    geometry.moveCenter(available.center());
    // The title bar goes above the window's area, and stays on the screen.
    geometry.moveTop(std::max(geometry.top(), available.top() + kFrameAllowance / 2));
    return geometry;
}

QList<int> WindowState::firstStartProjectsSplit(int total, int minimumTree)
{
    // A total of 800 gives 160, raised to 180, leaving 620; the outer min stops the tree exceeding
    // a total below the minimum.
    const int tree = std::min(total, std::max(total / 5, minimumTree));
    return {tree, total - tree};
}

QList<int> WindowState::firstStartStepsSplit(int total, int minimumTests)
{
    // With 600 and 250 the steps get min(400, 350) = 350; a total below the minimum gives them 0,
    // not a negative size.
    const int steps = std::max(0, std::min(total * 2 / 3, total - minimumTests));
    return {steps, total - steps};
}

QString WindowState::headerStyleSheet(const QOperatingSystemVersion& system)
{
    // The type is tested too because macOS also has a major version 10.
    if (system.type() != QOperatingSystemVersion::Windows || system.majorVersion() != 10)
        return QString();
    return QStringLiteral(
        "QHeaderView::section{border-top: 0px solid #D8D8D8;border-left: 0px solid #D8D8D8;"
        "border-right: 1px solid #D8D8D8;border-bottom: 1px solid #D8D8D8;background-color: white;"
        "padding: 4px;}QTableCornerButton::section{border-top: 0px solid #D8D8D8;"
        "border-left: 0px solid #D8D8D8;border-right: 1px solid #D8D8D8;"
        "border-bottom: 1px solid #D8D8D8;background-color: white;}");
}
