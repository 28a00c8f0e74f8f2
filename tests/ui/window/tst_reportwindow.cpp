// "Протокол испытаний…" from the window: the file chosen in its dialog, PDF or HTML, what the
// report says of the bench the window knows, and the action out of reach during a run.

#include "tests/ui/windowfixture.h"

#include "tests/report/reporttext.h"

#include <QAction>
#include <QFile>
#include <QtTest>

using namespace WindowSamples;

namespace {

// A test whose first step expects no change and saw none (one record each).
Project assessedProject()
{
    Test test = manualTest("Нагрузка", 2, 0, 1);
    test.step(0)->expectedChange = ExpectedChange::NoChange;
    return project("Отчёт", {test});
}

} // namespace

class TestReportWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfOrHtmlAsChosen();
    void cancelledOrUnwritable();
    void outOfReachDuringARun();
};

void TestReportWindow::initTestCase()
{
    QVERIFY2(ReportText::available(), "pdftotext (poppler-utils, scripts/deps.sh) is needed");
}

void TestReportWindow::pdfOrHtmlAsChosen()
{
    WindowFixture fixture;
    const QString projectFile = fixture.rememberProject(assessedProject());
    MainWindow& window = fixture.open();
    QAction* report = fixture.action("actionProtocolReport");
    QVERIFY(report->isEnabled());

    // A name typed without an extension is written as PDF.
    fixture.dialogs.fileNames.enqueue(fixture.path(QStringLiteral("protocol")));
    report->trigger();
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"save"}));
    const Dialogs::SaveRequest request = fixture.dialogs.saveRequests.first();
    QCOMPARE(request.caption, QStringLiteral("Протокол испытаний"));
    QCOMPARE(request.filter, QStringLiteral("PDF (*.pdf);;HTML (*.html)"));
    QCOMPARE(request.defaultSuffix, QStringLiteral("pdf"));
    const QStringList pages = ReportText::pages(fixture.path(QStringLiteral("protocol.pdf")));
    QCOMPARE(pages.size(), 3);
    const QString first = pages[0].simplified();
    // The window has not found a crate (nobody serves its port).
    QVERIFY2(first.contains(QStringLiteral("Стенд крейт не найден")), qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("Файл проекта %1").arg(projectFile)));
    QVERIFY(pages[1].simplified().contains(QStringLiteral("Нагрузка Заданная вручную последовательность 1 0 1 Пройден")));
    QVERIFY(pages[2].simplified().endsWith(QStringLiteral("Страница 3 из 3")));
    // Writing a report changes nothing in the project.
    QVERIFY(!window.isModified());

    fixture.dialogs.fileNames.enqueue(fixture.path(QStringLiteral("protocol.html")));
    report->trigger();
    QFile html(fixture.path(QStringLiteral("protocol.html")));
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(html.readAll()).contains(QStringLiteral("Пройден ✓ нет изменения")));
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"save", "save"}));
}

void TestReportWindow::cancelledOrUnwritable()
{
    WindowFixture fixture;
    fixture.rememberProject(assessedProject());
    fixture.open();
    QAction* report = fixture.action("actionProtocolReport");
    report->trigger();
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"save"}));

    fixture.dialogs.fileNames.enqueue(fixture.path(QStringLiteral("missing/protocol.pdf")));
    report->trigger();
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"save", "save", "critical"}));
    QCOMPARE(fixture.dialogs.shown.last().title, QStringLiteral("Ошибка открытия файла"));
    // The file and the system's reason follow.
    QCOMPARE(fixture.dialogs.shown.last().text,
             QStringLiteral("Невозможно открыть файл\n\n%1: No such file or directory")
                 .arg(fixture.path(QStringLiteral("missing/protocol.pdf"))));
}

void TestReportWindow::outOfReachDuringARun()
{
    WindowFixture fixture;
    fixture.rememberProject(assessedProject());
    MainWindow& window = fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAction* report = fixture.action("actionProtocolReport");
    fixture.run()->enterRunState();
    QVERIFY(!report->isEnabled());
    QVERIFY(!fixture.child<QWidget>("menuProject")->isEnabled());
    fixture.run()->leaveRunState();
    QVERIFY(report->isEnabled());
}

QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
