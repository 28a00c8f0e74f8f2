// Makes the pictures of the user guide (docs/guide.md): the program's window as a user works
// it, against the simulated crate in a process of its own, with the demo project opened first.
// Not a test; scripts/make-screenshots.sh builds it and runs it under a virtual X server:
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24" build/tests/e2e/guide_screenshots DEMO.prj DIR

#include "crateprocess.h"
#include "programwindow.h"
#include "ui/steps/stepsmodel.h"
#include "ui/window/windowstate.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTreeWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>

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
    // The first page of a PDF as <name>.png, made by pdftoppm (poppler-utils).
    bool firstPage(const QString& pdf, const char* name)
    {
        const QString base = mDir + QLatin1Char('/') + QString::fromLatin1(name);
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                    QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("100"),
                                                    QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, base});
        const bool made = pdftoppm.waitForFinished(60000) && pdftoppm.exitStatus() == QProcess::NormalExit
                          && pdftoppm.exitCode() == 0 && QFileInfo::exists(base + QStringLiteral(".png"));
        if (!made)
            mFailed << base + QStringLiteral(".png");
        else
            QTextStream(stdout) << base << ".png\n";
        return made;
    }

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

// The fields of a CSV text: comma-separated, double quotes around fields that hold line breaks.
QList<QStringList> csvRows(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else if (c != QLatin1Char('\r'))
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            rows << (row << field);
            row.clear();
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    if (!row.isEmpty() || !field.isEmpty())
        rows << (row << field);
    return rows;
}

// The exported file as a spreadsheet shows it: read in its code page, one cell per field.
std::unique_ptr<QTableWidget> spreadsheet(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QList<QStringList> rows = csvRows(QTextCodec::codecForName("Windows-1251")->toUnicode(file.readAll()));
    constexpr int kColumns = 19;
    auto table = std::make_unique<QTableWidget>(rows.size(), kColumns);
    table->setWindowTitle(QFileInfo(fileName).fileName());
    QStringList columns;
    for (char c = 'A'; c < 'A' + kColumns; ++c)
        columns << QString(QLatin1Char(c));
    table->setHorizontalHeaderLabels(columns);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size() && c < kColumns; ++c)
            table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    }
    table->resizeColumnsToContents();
    // As a spreadsheet opens it: long texts cut at the column border, the results in view.
    table->setWordWrap(false);
    for (int c = 0; c < table->columnCount(); ++c)
        table->setColumnWidth(c, std::min(table->columnWidth(c), 110));
    table->resizeRowsToContents();
    table->resize(QApplication::primaryScreen()->availableGeometry().size() - QSize(16, 60));
    return table;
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
    // The size a first start gives on a 1366 × 768 laptop screen, the smallest the guide is
    // written for.
    MainWindow& window = user.window();
    window.resize(WindowState::firstStartGeometry(QApplication::primaryScreen()->availableGeometry()).size());
    if (!waitFor([&user] { return !user.statusText().isEmpty(); }))
        return fail(QStringLiteral("no crate in the status line"));

    // The demo project, opened as the guide tells.
    user.dialogs.fileNames.enqueue(demo);
    user.press(QKeySequence(Qt::CTRL + Qt::Key_O));
    if (user.testCount() != 4)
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

    // The same results with the verdict of the fault step chosen: the expected changes, their
    // times and tolerances, and the verdicts stand beside the records.
    user.clickCell(user.stepView(1), 0, StepsModel::ColumnVerdict);
    pictures.save(&window, "guide-verdicts.png");

    // The preview pane beside the step table: the fault step's phasors, then the whole test
    // with the contact's records of the run.
    user.chooseFromMenu("menuView", "actionViewPreview");
    auto* pane = window.findChild<QDockWidget*>(QStringLiteral("dockWidgetPreview"));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidgetPreview"));
    if (!pane || !tabs || !pane->isVisible())
        return fail(QStringLiteral("the preview pane did not show"));
    window.resizeDocks({pane}, {720}, Qt::Horizontal);
    user.clickCell(user.stepView(1), 0, 1);
    tabs->setCurrentIndex(0);
    pictures.save(pane, "guide-phasors.png");
    tabs->setCurrentIndex(1);
    const auto previewBuilt = [&window] {
        auto* busy = window.findChild<QLabel*>(QStringLiteral("labelPreviewBusy"));
        return busy && busy->text().isEmpty();
    };
    settle(800);
    if (!waitFor(previewBuilt, 30000))
        return fail(QStringLiteral("the waveform was not made"));
    pictures.save(pane, "guide-waveform.png");

    // The COMTRADE test: run, then its channels in the dialog.
    user.clickCell(user.testsList(), 2, 1);
    if (!runToEnd(user))
        return fail(QStringLiteral("the COMTRADE test did not end"));
    settle(800);
    if (!waitFor(previewBuilt, 30000))
        return fail(QStringLiteral("the recording was not read"));
    pictures.save(pane, "guide-recording.png");
    pane->hide();
    user.inDialog(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_M), [&pictures](QDialog& dialog) {
        dialog.resize(dialog.width(), WindowState::dialogHeightLimit(QApplication::primaryScreen()->availableGeometry().height()));
        settle(800);
        pictures.save(&dialog, "guide-comtrade.png");
    });
    user.inDialog(QKeySequence(Qt::CTRL + Qt::Key_T),
                  [&pictures](QDialog& dialog) { pictures.save(&dialog, "guide-settings.png"); });

    // The test below the pickup, then the test report of the whole project; its first page as
    // a picture.
    user.clickCell(user.testsList(), 1, 1);
    if (!runToEnd(user))
        return fail(QStringLiteral("the second test did not end"));
    // The auto-reclose test: both faults end on their trips, the step table showing the marks
    // beside the expected changes and how each fault ended below its records.
    user.clickCell(user.testsList(), 3, 1);
    if (!runToEnd(user))
        return fail(QStringLiteral("the auto-reclose test did not end"));
    user.clickCell(user.stepView(3), 0, 15);
    pictures.save(&window, "guide-contact-end.png");

    QTemporaryDir reports;
    const QString protocol = reports.filePath(QStringLiteral("protocol.pdf"));
    user.dialogs.fileNames.enqueue(protocol);
    if (!user.chooseFromMenu("menuProject", "actionProtocolReport"))
        return fail(QStringLiteral("Протокол испытаний… is not there"));
    if (!pictures.firstPage(protocol, "guide-report"))
        return fail(QStringLiteral("the report's first page was not made into a picture"));

    // The projects tree of a folder holding the demo project and the same project with its
    // results, saved under another name.
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("projects"));
    if (!QDir().mkpath(folder) || !QFile::copy(demo, folder + QStringLiteral("/demo.prj")))
        return fail(QStringLiteral("the projects folder was not made"));
    user.dialogs.fileNames.enqueue(folder + QStringLiteral("/feeder-12.prj"));
    user.press(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S));
    user.dialogs.fileNames.enqueue(folder);
    if (!user.chooseFromMenu("menu", "actionTreeDirImport"))
        return fail(QStringLiteral("Импорт папки... is not there"));
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("projectsTreeWidget"));
    if (!waitFor([tree] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 2; }, 10000))
        return fail(QStringLiteral("the projects tree shows nothing"));
    for (int i = 0; i < 2; ++i)
        tree->topLevelItem(0)->child(i)->setExpanded(true);
    arrange(window, 330);
    pictures.save(&window, "guide-tree.png");

    // The CSV export, opened as a table.
    const QString csv = work.filePath(QStringLiteral("161226-demo.csv"));
    user.dialogs.fileNames.enqueue(csv);
    if (!user.chooseFromMenu("menuProject", "actionExportToCSV"))
        return fail(QStringLiteral("Экспорт в csv is not there"));
    const std::unique_ptr<QTableWidget> sheet = spreadsheet(csv);
    if (!sheet)
        return fail(QStringLiteral("no CSV file was written"));
    sheet->show();
    pictures.save(sheet.get(), "guide-csv.png");

    if (!pictures.failed().isEmpty())
        return fail(QStringLiteral("not written: ") + pictures.failed().join(QStringLiteral(", ")));
    return 0;
}
