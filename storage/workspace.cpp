#include "storage/workspace.h"

#include <QSettings>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

std::atomic<int> gMaxVisibleBlockStates{static_cast<int>(Workspace::kDefaultMaxVisibleBlockStates)};

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// Writes the default the first time the key is missing; then reads what the store holds.
QVariant valueOrDefault(QSettings& settings, const char* name, const QVariant& fallback)
{
    if (!settings.contains(key(name)))
        settings.setValue(key(name), fallback);
    return settings.value(key(name));
}

} // namespace

Workspace::Preferences Workspace::load(QSettings& settings, std::vector<int>& columnWidths)
{
    Preferences preferences;
    preferences.lastProjectFileName = settings.value(key(kProjectFileNameLast)).toString();

    const uint maxVisible = valueOrDefault(settings, kMaxVisibleBlockStates, kDefaultMaxVisibleBlockStates).toUInt();
    // The limit is an int wherever it is applied; a count beyond that shows everything anyway.
    preferences.maxVisibleBlockStates =
        static_cast<int>(std::min<uint>(maxVisible, std::numeric_limits<int>::max()));
    preferences.autosaveIntervalMs = valueOrDefault(settings, kAutosaveIntervalMs, kDefaultAutosaveIntervalMs).toInt();
    // A timer of 0 ms would write the project file on every pass of the event loop while it is
    // modified; an interval that is not a positive number (or not a number) keeps the default.
    if (preferences.autosaveIntervalMs <= 0)
        preferences.autosaveIntervalMs = kDefaultAutosaveIntervalMs;
    preferences.blockStateIgnoreTime =
        valueOrDefault(settings, kBlockStateIgnoreTime, kDefaultBlockStateIgnoreTime).toDouble();

    columnWidths.resize(kColumnCount, 0);
    settings.beginGroup(key(kColumnWidthsGroup));
    for (int column = 0; column < kColumnCount; ++column) {
        const QString name = QString::number(column);
        if (settings.contains(name))
            columnWidths[static_cast<size_t>(column)] = settings.value(name).toInt();
    }
    settings.endGroup();
    settings.sync();
    return preferences;
}

void Workspace::save(QSettings& settings, const QString& projectFileName, const std::vector<int>& columnWidths)
{
    if (!projectFileName.isEmpty())
        settings.setValue(key(kProjectFileNameLast), projectFileName);
    settings.beginGroup(key(kColumnWidthsGroup));
    for (size_t column = 0; column < columnWidths.size(); ++column)
        settings.setValue(QString::number(column), columnWidths[column]);
    settings.endGroup();
    settings.sync();
}

int Workspace::maxVisibleBlockStates()
{
    return gMaxVisibleBlockStates;
}

void Workspace::setMaxVisibleBlockStates(int count)
{
    gMaxVisibleBlockStates = count;
}
