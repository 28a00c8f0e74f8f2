/*
 * Checks the log handler in two ways. The record text is compared directly through formatRecord
 * with fixed times, while the stream is checked by running a separate probe program and reading
 * the bytes it leaves on standard error. Probe arguments come in pairs, a severity letter and a
 * message, logged in order. A process of its own lets each run have its own locale and lets a
 * fatal message end it without ending the tests.
 */
#include "app/loghandler.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTextCodec>
#include <QtTest>

class TestLogHandler : public QObject {
    Q_OBJECT

private slots:
    void recordFormat_data();
    void recordFormat();
    void placeholdersStayInText();
    void streamOutput_data();
    void streamOutput();
    void fatalIsWrittenBeforeAbort();
    void streamFollowsTheLocale_data();
    void streamFollowsTheLocale();

private:
    // Under the locale given; code page 1251 unless the test says otherwise.
    static QByteArray runProbe(const QStringList& args, int* exitStatus = nullptr,
                               const QByteArray& locale = QByteArray("ru_RU.CP1251"));
};

// Blocks until the probe ends. On a timeout, or when the probe could not start, it returns a text
// that matches no expected record and leaves exitStatus untouched, so the calling test fails
// instead of waiting on.
QByteArray TestLogHandler::runProbe(const QStringList& args, int* exitStatus, const QByteArray& locale)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides LANG and the other LC_ variables, so the machine's own locale does not
    // decide the result.
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(LOGHANDLER_PROBE), args);
    if (!probe.waitForFinished(10000))
        return QByteArray("probe hung");
    if (exitStatus)
        *exitStatus = probe.exitStatus();
    return probe.readAllStandardError();
}

void TestLogHandler::recordFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("warning") << int(QtWarningMsg) << "[2023.01.02 09:05:03:007 W] x";
    QTest::newRow("critical") << int(QtCriticalMsg) << "[2023.01.02 09:05:03:007 E] x";
    QTest::newRow("fatal") << int(QtFatalMsg) << "[2023.01.02 09:05:03:007 F] x";
    QTest::newRow("info") << int(QtInfoMsg) << "[2023.01.02 09:05:03:007 I] x";
    QTest::newRow("debug") << int(QtDebugMsg) << "[2023.01.02 09:05:03:007 D] x";
}

void TestLogHandler::recordFormat()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    // Month, day, hour, minute, second and milliseconds all need leading zeros here, so missing
    // padding shows: 7 ms must read 007.
    const QDateTime when(QDate(2023, 1, 2), QTime(9, 5, 3, 7));
    QCOMPARE(LogHandler::formatRecord(QtMsgType(type), when, QStringLiteral("x")), expected);
}

void TestLogHandler::placeholdersStayInText()
{
    const QDateTime when(QDate(2023, 12, 31), QTime(23, 59, 59, 999));
    // Text containing %1 must come through as typed; filling a template with the message before
    // the other fields would replace it.
    QCOMPARE(LogHandler::formatRecord(QtWarningMsg, when, QStringLiteral("a %1 b %2")),
             QStringLiteral("[2023.12.31 23:59:59:999 W] a %1 b %2"));
}

void TestLogHandler::streamOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expectedRecords"); // letter and text of each record
    QTest::newRow("debug dropped") << QStringList{"d", "hidden"} << QStringList{};
    QTest::newRow("warning") << QStringList{"w", "x"} << QStringList{"W x"};
    QTest::newRow("mixed") << QStringList{"i", "one", "d", "no", "c", "two"}
                           << QStringList{"I one", "E two"};
    QTest::newRow("cyrillic") << QStringList{"w", "Блок контакт"} << QStringList{"W Блок контакт"};
    QTest::newRow("placeholder") << QStringList{"w", "%1 and %2"} << QStringList{"W %1 and %2"};
}

void TestLogHandler::streamOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, expectedRecords);

    const QByteArray bytes = runProbe(args);
    // The stream carries code page 1251, not UTF-8.
    const QString text = QTextCodec::codecForName("Windows-1251")->toUnicode(bytes);
    // Each record ends in a newline, which would otherwise add an empty last item; with nothing
    // written the list is empty, as the dropped debug row expects.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A mismatch returns from the test here, so the loop below never indexes past expectedRecords.
    QCOMPARE(lines.size(), expectedRecords.size());
    // The probe stamps the current time, so only the shape of the stamp is checked; the letter and
    // the text are captured for comparison.
    const QRegularExpression record(
        QStringLiteral("^\\[\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3} (.)\\] (.*)$"));
    for (int i = 0; i < lines.size(); ++i) {
        const auto match = record.match(lines[i]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
        QCOMPARE(match.captured(1) + QLatin1Char(' ') + match.captured(2), expectedRecords[i]);
    }
    // Checks the raw bytes without relying on the codec: one byte per letter, Б being C1.
    if (args.contains(QStringLiteral("Блок контакт")))
        QVERIFY(bytes.contains(QByteArray("\xc1\xeb\xee\xea \xea\xee\xed\xf2\xe0\xea\xf2")));
}

void TestLogHandler::fatalIsWrittenBeforeAbort()
{
    // Neither exit status has the value -1, so a run that timed out cannot pass for a crash.
    int status = -1;
    const QByteArray bytes = runProbe({"w", "before", "f", "the end", "w", "never"}, &status);
    QCOMPARE(status, int(QProcess::CrashExit));
    QVERIFY2(bytes.contains("W] before"), bytes.constData());
    QVERIFY2(bytes.contains("F] the end"), bytes.constData());
    QVERIFY(!bytes.contains("never"));
}

// The terminal reads the stream as its locale says: the same Cyrillic record in UTF-8 under a
// UTF-8 locale, in code page 1251 where the locale names it or names none.
void TestLogHandler::streamFollowsTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("bytes");
    // The two encodings differ in length as well: 11 letters and a space take 23 bytes in UTF-8
    // and 12 in code page 1251.
    const QByteArray utf8 = QStringLiteral("Блок контакт").toUtf8();
    const QByteArray cp1251("\xc1\xeb\xee\xea \xea\xee\xed\xf2\xe0\xea\xf2");
    QTest::newRow("UTF-8") << QByteArray("C.UTF-8") << utf8;
    QTest::newRow("Russian, UTF-8") << QByteArray("ru_RU.UTF-8") << utf8;
    QTest::newRow("code page 1251") << QByteArray("ru_RU.CP1251") << cp1251;
    QTest::newRow("C locale") << QByteArray("C") << cp1251;
}

void TestLogHandler::streamFollowsTheLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, bytes);
    const QByteArray written = runProbe({"w", "Блок контакт"}, nullptr, locale);
    // Only the end is compared because the time stamp varies; a failure prints hex, since the
    // bytes may not be readable as text.
    QVERIFY2(written.endsWith("W] " + bytes + "\n"), written.toHex().constData());
}

QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
