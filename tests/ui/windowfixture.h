#pragma once

// A main window with a settings store, a temporary directory and message boxes of its own, so
// that nothing a test does reaches the user's preferences, a real dialog or a crate server.

#include "tests/ui/scripteddialogs.h"
#include "tests/ui/steptableprobe.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemModelTester>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QTableWidget;

class WindowFixture {
public:
    // The crate server the window's engine looks for; the default names a port nobody serves.
    explicit WindowFixture(const QString& crateServer = QStringLiteral("127.0.0.1:1"));
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    bool isValid() const { return dir.isValid(); }
    QString path(const QString& name) const;
    // The INI file of the window's settings store.
    QString settingsFile() const;
    QVariant setting(const QString& key) const;
    void writeSetting(const QString& key, const QVariant& value) const;

    // Project files under the build's key.
    bool writeProject(const QString& fileName, const Project& project) const;
    bool readProject(const QString& fileName, Project& project) const;
    // Writes the project and makes it the one the next window reopens.
    QString rememberProject(const Project& project, const QString& name = QStringLiteral("a.prj"));

    // A new window (the previous one is destroyed first), shown and with checked item models.
    MainWindow& open();
    // Destroys the window without closing it, as when the program is ended.
    void destroy();
    MainWindow& window() { return *mWindow; }

    template <typename T>
    T* child(const char* name) const
    {
        return mWindow->findChild<T*>(QString::fromLatin1(name));
    }
    QAction* action(const char* name) const;
    // The window's run controller: the engine's reports reach the window through it.
    RunController* run() const;
    QTableWidget* testsList() const;
    StepTableProbe* stepTable() const;
    QLineEdit* nameField() const;
    // The lines of the step in this row; null for a row that is no step.
    StepLines* stepView(int row) const;
    // The five texts of a row of the tests list.
    QStringList testRow(int row) const;
    // Selects a row of the tests list as a click does.
    void selectTest(int row) const;
    bool stepTableEmpty() const;

    ScriptedDialogs dialogs;

private:
    QTemporaryDir dir;
    QByteArray previousTmpDir;
    bool hadTmpDir = false;
    std::unique_ptr<MainWindow> mWindow;
    std::unique_ptr<StepTableProbe> steps;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// Projects for the window tests.
namespace WindowSamples {

// A step with values on the phase currents, so that a test holding it has a signal.
ManualStep step(int harmonics = 0, int results = 0);
Test manualTest(const QByteArray& name, int steps, int harmonics = 0, int results = 0);
Test comtradeTest(const QByteArray& name, const QByteArray& fileName = QByteArray(), int results = 0);
Project project(const QByteArray& name, std::vector<Test> tests, int activeTestIndex = 0);

} // namespace WindowSamples
