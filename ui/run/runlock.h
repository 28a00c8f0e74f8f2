#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class QObject;

// Decides what stays within the user's reach while the engine plays a test: Stop, the view
// switches, Help and About. Every other action of the window is refused, and with it its
// shortcut (a disabled menu does not stop the shortcuts of its actions), and so are the controls
// that change the project or start anything: the tests list with its buttons, the name field,
// the step table and the projects tree. An action the table does not name is refused too; a new
// action of the window joins the table with its rule.
//
// The window's other rules keep deciding while a run plays: what they want for a refused object
// is kept and shown once the run is over.
class RunLock {
public:
    // Every object the table names, by object name.
    static QStringList names();
    // Whether the object of this name may be reached while a run plays.
    static bool usableWhileRunning(const QString& objectName);

    bool isRunning() const { return mRunning; }
    // A run begins: each refused object is given with what it shows now, which is kept as what
    // its rule wants; it is to show false.
    void begin();
    void keep(const QString& objectName, bool shownNow);
    // What the object is to show when its rule wants `wanted`: that, unless a run refuses it.
    bool shown(const QString& objectName, bool wanted);
    // The run is over.
    void end();
    // What a refused object is to show again after the run.
    bool wanted(const QString& objectName) const;

    // The objects of `window` a run refuses: every named action that is its direct child, and
    // every widget the table names and refuses.
    static std::vector<QObject*> refusedIn(const QObject& window);
    // A run begins (`running`) or ends over the refused objects: they show false while it
    // plays, and what their rules want once it is over.
    void apply(const std::vector<QObject*>& refused, bool running);

private:
    bool mRunning = false;
    QHash<QString, bool> mWanted;
};
