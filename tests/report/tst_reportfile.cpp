// The report written to its file when the disk fails it, at opening, a write, the flush or the
// commit, as PDF and as HTML: the earlier file keeps every byte and the system's reason comes
// back.

#include "report/reportfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the slot ending in _data first, then calls the slot of the same name once for each
// row, so every combination starts with a fresh folder.
class TestReportFile : public QObject {
    Q_OBJECT

private slots:
    void failedWriteKeepsTheEarlierReport_data();
    void failedWriteKeepsTheEarlierReport();
};

void TestReportFile::failedWriteKeepsTheEarlierReport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("stage");
    const std::pair<const char*, RegularFile::Stage> stages[] = {{"open", RegularFile::Stage::Open},
                                                                 {"write", RegularFile::Stage::Write},
                                                                 {"flush", RegularFile::Stage::Flush},
                                                                 {"commit", RegularFile::Stage::Commit}};
    for (const char* name : {"report.pdf", "report.html"}) {
        // Two names by four stages give eight rows, such as "report.pdf, at open". The stage
        // travels as an int and is cast back to the enum before use.
        for (const auto& [stageName, stage] : stages)
            QTest::addRow("%s, at %s", name, stageName) << QString::fromLatin1(name) << int(stage);
    }
}

void TestReportFile::failedWriteKeepsTheEarlierReport()
{
    QFETCH(QString, name);
    QFETCH(int, stage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(name);
    const QByteArray earlier("the earlier report");
    QFile file(fileName);
    // The earlier report must be complete and closed before the save, as its bytes are what the
    // result is compared with.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    file.close();
    Project project(QByteArray("p"));
    project.tests.emplace_back(QByteArray("t"));
    const ProtocolReport::Context context{QString(), QDateTime(QDate(2027, 1, 4), QTime(16, 0)), {}};

    QString reason;
    RegularFile::failWritesAt(RegularFile::Stage(stage));
    const RegularFile::WriteResult result = ReportFile::save(fileName, project, context, &reason);
    // Switched off before the first check: a failing check returns from the function at once and
    // would leave the failure set for the rows that follow.
    RegularFile::failWritesAt(std::nullopt);
    QVERIFY(result != RegularFile::WriteResult::Written);
    QCOMPARE(reason, QStringLiteral("No space left on device"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    // Hidden files are listed too, so a temporary file left behind by the failed save shows up as
    // a second name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

QTEST_MAIN(TestReportFile)
#include "tst_reportfile.moc"
