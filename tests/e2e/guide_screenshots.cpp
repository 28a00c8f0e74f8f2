// Makes the pictures of the user guide (docs/guide.md): the program's window as a user works
// it, against the simulated crate in a process of its own, with the demo project opened first.
// Not a test; scripts/make-screenshots.sh builds it and runs it under a virtual X server:
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" build/tests/e2e/guide_screenshots DEMO.prj DIR

#include "crateprocess.h"
#include "programwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

constexpr int kWaitMs = 120000;

int fail(const QString& message)
{
    std::fprintf(stderr, "guide_screenshots: %s\n", qPrintable(message));
    return 1;
}

// Lets the window finish whatever it shows.
void settle(int ms = 400)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

template <typename Condition>
bool waitFor(Condition condition, int ms = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

class Pictures {
public:
    explicit Pictures(const QString& dir) : mDir(dir) {}
    bool save(QWidget* widget, const char* name)
    {
        settle();
        const QString file = mDir + QLatin1Char('/') + QString::fromLatin1(name);
        if (!widget->grab().save(file)) {
            mFailed << file;
            return false;
        }
        QTextStream(stdout) << file << '\n';
        return true;
    }
    QStringList failed() const { return mFailed; }

private:
    QString mDir;
    QStringList mFailed;
};

// The projects tree narrow, most of the height for the step table, as a user arranges the
// window to see a whole test.
void arrange(MainWindow& window, int treeWidth)
{
    auto* sides = window.findChild<QSplitter*>(QStringLiteral("splitter_2"));
    sides->setSizes({treeWidth, sides->width() - treeWidth});
    auto* splitter = window.findChild<QSplitter*>(QStringLiteral("splitter"));
    const int height = splitter->height();
    splitter->setSizes({height * 3 / 5, height - height * 3 / 5});
}

bool runToEnd(ProgramWindow& user)
{
    user.press(QKeySequence(Qt::CTRL + Qt::Key_G));
    return waitFor([&user] { return user.idle(); });
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return fail(QStringLiteral("usage: guide_screenshots DEMO.prj OUTPUT_DIR"));
    const QString demo = arguments.at(1);
    Pictures pictures(arguments.at(2));

    CrateProcess crate;
    if (!crate.isListening())
        return fail(QStringLiteral("the simulated crate did not start: ") + crate.log());
    ProgramWindow user(crate.address());
    if (!user.start())
        return fail(QStringLiteral("the window did not become active"));
    MainWindow& window = user.window();
    window.resize(1600, 860);
    if (!waitFor([&user] { return !user.statusText().isEmpty(); }))
        return fail(QStringLiteral("no crate in the status line"));

    // The demo project, opened as the guide tells.
    user.dialogs.fileNames.enqueue(demo);
    user.press(QKeySequence(Qt::CTRL + Qt::Key_O));
    if (user.testCount() != 3)
        return fail(QStringLiteral("the demo project did not open: ") + demo);
    // Run follows the crate's report, which came while the window was still empty: the user
    // asks for the modules again, as the guide says.
    user.press(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_R));
    if (!waitFor([&user] { return user.action("actionTestRun")->isEnabled(); }))
        return fail(QStringLiteral("Run stays disabled"));
    arrange(window, 150);
    pictures.save(&window, "guide-window.png");

    // An open editor: the current of phase A in the fault step.
    user.doubleClickCell(user.stepView(1), 0, 1);
    pictures.save(&window, "guide-editing.png");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // The first test run to its results.
    if (!runToEnd(user))
        return fail(QStringLiteral("the first test did not end"));
    user.clickCell(user.stepView(1), 0, 15);
    pictures.save(&window, "guide-results.png");

    if (!pictures.failed().isEmpty())
        return fail(QStringLiteral("not written: ") + pictures.failed().join(QStringLiteral(", ")));
    return 0;
}
