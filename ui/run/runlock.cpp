/*
 * Keeps a window's controls disabled during a run and gives them back their proper state
 * afterwards. A fixed table says which named objects stay usable; a name outside it is refused.
 * apply() begins or ends the lock over the objects that refusedIn() collected. Meanwhile code that
 * wants to enable or disable a control asks shown(), which remembers the wish for the end of the
 * run.
 */
#include "ui/run/runlock.h"

#include <QAction>
#include <QVariant>
#include <QWidget>

namespace {

// `usable` tells whether the object keeps working while a test runs.
struct Rule {
    const char* name;
    bool usable;
};

// The window's actions in the form's order, then its other controls.
const Rule kRules[] = {
    {"actionProjectCreate", false},
    {"actionProjectOpen", false},
    {"actionProjectSave", false},
    {"actionProjectSaveAs", false},
    {"actionProjectSetup", false},
    {"actionTestObject", false},
    {"actionExit", false},
    {"actionTestRun", false},
    {"actionTestStop", true},
    {"actionTestReset", false},
    {"actionHelp", true},
    {"actionAbout", true},
    {"actionStepManualAdd", false},
    {"actionStepComtradeAdd", false},
    {"actionStepRemove", false},
    {"actionTestClear", false},
    {"actionTestAdd", false},
    {"actionTestRemove", false},
    {"actionViewMainToolBar", true},
    {"actionViewProjectToolBar", true},
    {"actionViewToolBarManageTests", true},
    {"actionViewToolBarTestEdit", true},
    {"actionViewToolBarTestExec", true},
    {"actionViewAllToolbars", true},
    {"actionStepComtradeEdit", false},
    {"actionRefreshHardware", false},
    {"actionStepCopy", false},
    {"actionTestCopy", false},
    // Rebuilds the step table, which shows the step being played.
    {"actionHideSomeResults", false},
    {"actionExportToCSV", false},
    // Reads the results the engine is writing.
    {"actionProtocolReport", false},
    {"actionTreeDirImport", false},
    {"actionEditUndo", false},
    {"actionEditRedo", false},
    {"actionStepFault", false},
    {"actionStepInsert", false},
    {"actionStepUp", false},
    {"actionStepDown", false},

    {"menuProject", false},
    {"menuEditor", false},
    {"mainToolBar", false},
    {"toolBarTestEdit", false},
    {"menu", true},
    {"menuTest", true},
    {"menuView", true},
    {"menuHelp", true},
    {"toolBarTestExec", true},
    {"tableWidgetMain", false},
    {"tableWidgetTests", false},
    {"lineEditActiveTest", false},
    {"projectsTreeWidget", false},
    {"pushButtonTestAdd", false},
    {"pushButtonTestCopy", false},
    {"pushButtonTestRemove", false},
    {"pushButtonProjectClear", false},
};

} // namespace

QStringList RunLock::names()
{
    QStringList all;
    for (const Rule& rule : kRules)
        all << QLatin1String(rule.name);
    return all;
}

bool RunLock::usableWhileRunning(const QString& objectName)
{
    for (const Rule& rule : kRules) {
        if (objectName == QLatin1String(rule.name))
            return rule.usable;
    }
    // An unlisted name counts as refused, so a new action is locked during a run until it gets a
    // row in the table.
    return false;
}

void RunLock::begin()
{
    mRunning = true;
    mWanted.clear();
}

void RunLock::keep(const QString& objectName, bool shownNow)
{
    mWanted.insert(objectName, shownNow);
}

// During a run, asking for "actionEditUndo" to be enabled stores true and returns false; when the
// run ends, the action is enabled. Outside a run the wish is returned as it is and not stored.
bool RunLock::shown(const QString& objectName, bool wanted)
{
    if (!mRunning || usableWhileRunning(objectName))
        return wanted;
    mWanted.insert(objectName, wanted);
    return false;
}

// The stored wishes stay, because apply() reads them after this call.
void RunLock::end()
{
    mRunning = false;
}

bool RunLock::wanted(const QString& objectName) const
{
    // A control nobody recorded a state for comes back enabled.
    return mWanted.value(objectName, true);
}

// Actions without a name are skipped, since the name is the key to their state. The second loop
// looks for widgets only, so action names in the table find nothing there and no action is listed
// twice.
std::vector<QObject*> RunLock::refusedIn(const QObject& window)
{
    std::vector<QObject*> refused;
    // Every action of the window, named in the table or not.
    for (QAction* action : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!action->objectName().isEmpty() && !usableWhileRunning(action->objectName()))
            refused.push_back(action);
    }
    for (const QString& name : names()) {
        QObject* object = window.findChild<QWidget*>(name);
        if (object && !usableWhileRunning(name))
            refused.push_back(object);
    }
    return refused;
}

// begin() clears the stored states, so it must run before keep() fills them. Each object's state
// is read before it is disabled, and a wish given to shown() during the run replaces it.
void RunLock::apply(const std::vector<QObject*>& refused, bool running)
{
    if (running)
        begin();
    else
        end();
    for (QObject* object : refused) {
        const QString name = object->objectName();
        if (running)
            keep(name, object->property("enabled").toBool());
        object->setProperty("enabled", running ? false : wanted(name));
    }
}
