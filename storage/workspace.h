#pragma once

#include <QString>

#include <vector>

class QSettings;

// The window's state outside the project: the preferences in the settings store and the
// process-wide values set from them at start-up. The autosave copy is AutosaveCopy's.
class Workspace {
public:
    // Key names as the settings store has always spelled them ("ColumnWidhts" included).
    static constexpr char kProjectFileNameLast[] = "ProjectFileNameLast";
    static constexpr char kMaxVisibleBlockStates[] = "MaxVisibleBlockStates";
    static constexpr char kAutosaveIntervalMs[] = "AutosaveIntervalMs";
    static constexpr char kBlockStateIgnoreTime[] = "BlockStateIgnoreTime";
    static constexpr char kColumnWidthsGroup[] = "ColumnWidhts";

    static constexpr unsigned kDefaultMaxVisibleBlockStates = 10;
    static constexpr int kDefaultAutosaveIntervalMs = 60000;
    static constexpr double kDefaultBlockStateIgnoreTime = 0.03;

    // One width per column of the step table.
    static constexpr int kColumnCount = 32;

    struct Preferences {
        QString lastProjectFileName; // empty when the store has none
        int maxVisibleBlockStates = static_cast<int>(kDefaultMaxVisibleBlockStates);
        int autosaveIntervalMs = kDefaultAutosaveIntervalMs;
        double blockStateIgnoreTime = kDefaultBlockStateIgnoreTime;
    };

    // Reads the preferences. A default is written the first time its key is found missing, so
    // the store lists every preference after the first start; a value of the wrong type reads
    // as 0, except the autosave interval, which then keeps its default. Column widths found in the store replace the entries of `columnWidths` (resized to
    // kColumnCount); the others are left as they are.
    static Preferences load(QSettings& settings, std::vector<int>& columnWidths);
    // The project file is remembered only when there is one.
    static void save(QSettings& settings, const QString& projectFileName,
                     const std::vector<int>& columnWidths);

    // How many block-state records per step the step table shows while results are shortened.
    static int maxVisibleBlockStates();
    static void setMaxVisibleBlockStates(int count);
};
