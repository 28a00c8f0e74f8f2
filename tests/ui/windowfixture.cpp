/*
 * Gives a window test a private environment and drives one main window inside it. The constructor
 * points the settings and the temporary directory into the fixture's own folder; open() then
 * builds the window, a probe on its step table and checkers on two item models. The widget
 * accessors search that window, so they need an open() with no destroy() after it. Settings and
 * project files go straight to disk, so a test can prepare them before open().
 */
#include "tests/ui/windowfixture.h"

#include "app/identity.h"
#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "storage/workspace.h"
#include "ui/steps/stepsview.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

WindowFixture::WindowFixture(const QString& crateServer)
{
    Identity::apply();
    qputenv("VMK_SERVER", crateServer.toLatin1());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    // Autosave copies that fall back to the temporary directory stay inside the test's own.
    hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    // An unset variable and an empty one both read as an empty array; hadTmpDir tells them apart
    // for the destructor.
    previousTmpDir = qgetenv("TMPDIR");
    QDir(dir.path()).mkdir(QStringLiteral("tmp"));
    qputenv("TMPDIR", path(QStringLiteral("tmp")).toLocal8Bit());
}

WindowFixture::~WindowFixture()
{
    // The window goes while TMPDIR still points into the fixture's folder, which exists until the
    // members are destroyed after this body.
    destroy();
    if (hadTmpDir)
        qputenv("TMPDIR", previousTmpDir);
    else
        qunsetenv("TMPDIR");
}

QString WindowFixture::path(const QString& name) const
{
    return dir.filePath(name);
}

QString WindowFixture::settingsFile() const
{
    // The place QSettings gives a user-scope INI file: organization/application.ini under the path
    // set in the constructor.
    return dir.filePath(QStringLiteral("%1/%2.ini").arg(QString::fromLatin1(Identity::kOrganizationName),
                                                         QString::fromLatin1(Identity::kApplicationName)));
}

QVariant WindowFixture::setting(const QString& key) const
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(key);
}

void WindowFixture::writeSetting(const QString& key, const QVariant& value) const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    // Puts the value on disk before the call returns, so a window opened next finds it.
    settings.sync();
}

bool WindowFixture::writeProject(const QString& fileName, const Project& project) const
{
    return ProjectFile::save(project, ProjectCipher(BuildConfig::kProjectKey), fileName)
           == ProjectFile::SaveResult::Saved;
}

bool WindowFixture::readProject(const QString& fileName, Project& project) const
{
    return ProjectFile::load(fileName, ProjectCipher(BuildConfig::kProjectKey), project)
           == ProjectFile::LoadResult::Loaded;
}

QString WindowFixture::rememberProject(const Project& project, const QString& name)
{
    const QString fileName = path(name);
    // On failure the remembered file name keeps its old value, and the empty result tells the
    // caller.
    if (!writeProject(fileName, project))
        return QString();
    writeSetting(QString::fromLatin1(Workspace::kProjectFileNameLast), fileName);
    return fileName;
}

MainWindow& WindowFixture::open()
{
    destroy();
    mWindow = std::make_unique<MainWindow>();
    steps = std::make_unique<StepTableProbe>(child<StepsView>("tableWidgetMain"));
    // The cast gives both models one type, which the braced list needs. In QtTest mode a broken
    // model rule counts as a test failure.
    for (QAbstractItemModel* model : {testsList()->model(), static_cast<QAbstractItemModel*>(stepTable()->model())})
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    mWindow->show();
    // Only a warning, so the test goes on with a window that was never exposed.
    if (!QTest::qWaitForWindowExposed(mWindow.get()))
        qWarning("the window was not exposed");
    return *mWindow;
}

void WindowFixture::destroy()
{
    // Testers and probe work on objects inside the window, so they go before it.
    testers.clear();
    steps.reset();
    mWindow.reset();
    // Objects given to deleteLater() would otherwise wait for an event loop; this deletes them
    // now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QAction* WindowFixture::action(const char* name) const
{
    return child<QAction>(name);
}

QTableWidget* WindowFixture::testsList() const
{
    return child<QTableWidget>("tableWidgetTests");
}

StepTableProbe* WindowFixture::stepTable() const
{
    return steps.get();
}

QLineEdit* WindowFixture::nameField() const
{
    return child<QLineEdit>("lineEditActiveTest");
}

RunController* WindowFixture::run() const
{
    return mWindow->findChild<RunController*>();
}

StepLines* WindowFixture::stepView(int row) const
{
    return steps->step(row);
}

QStringList WindowFixture::testRow(int row) const
{
    QStringList texts;
    for (int column = 0; column < testsList()->columnCount(); ++column) {
        // A cell may have no item; an empty text keeps the later columns in their places.
        const QTableWidgetItem* item = testsList()->item(row, column);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

void WindowFixture::selectTest(int row) const
{
    QTableWidget* list = testsList();
    // visualRect() is in viewport coordinates, hence the click on the viewport and not on the
    // table.
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

bool WindowFixture::stepTableEmpty() const
{
    return stepTable()->rowCount() == 0 && stepTable()->columnCount() == 0;
}

namespace WindowSamples {

ManualStep step(int harmonics, int results)
{
    ManualStep s;
    s.currentARms = 1200;
    s.currentBRms = 1200;
    s.currentBPhase = -120;
    s.currentCRms = 1200;
    s.currentCPhase = 120;
    s.voltageARms = 5774;
    // For harmonics = 3 this adds orders 2, 3 and 4 with currents 60, 30 and 20. The division is
    // of integers, so k = 6 gives 8.
    for (int k = 0; k < harmonics; ++k) {
        Harmonic h;
        h.h = k + 2;
        h.currentARms = 60 / (k + 1);
        s.addHarmonic(h);
    }
    // For results = 3 the pairs are 0/false, 0.125/true and 0.25/false.
    for (int k = 0; k < results; ++k)
        s.addBlockState({0.125f * static_cast<float>(k), k % 2 == 1});
    return s;
}

Test manualTest(const QByteArray& name, int steps, int harmonics, int results)
{
    Test test(name);
    for (int i = 0; i < steps; ++i)
        test.addStep(step(harmonics, results));
    return test;
}

Test comtradeTest(const QByteArray& name, const QByteArray& fileName, int results)
{
    Test test(name);
    ComtradeSignal signal;
    signal.fileName = fileName;
    // Unlike step(), the states start with true: 0/true, 0.5/false, 1/true.
    for (int k = 0; k < results; ++k)
        signal.addBlockState({0.5f * static_cast<float>(k), k % 2 == 0});
    test.setComtrade(signal);
    return test;
}

Project project(const QByteArray& name, std::vector<Test> tests, int activeTestIndex)
{
    Project p(name);
    p.tests = std::move(tests);
    p.activeTestIndex = activeTestIndex;
    return p;
}

} // namespace WindowSamples
