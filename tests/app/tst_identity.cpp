/*
 * Checks the application's names, the log codec chosen for a locale string, and the bytes under
 * which a Cyrillic file name reaches the disk. The codec cases come from a table that Qt Test
 * feeds row by row to the test of the same name.
 */
#include "app/identity.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <dirent.h>

class TestIdentity : public QObject {
    Q_OBJECT

private slots:
    void identityLocatesTheSettings();
    void cyrillicFileNamesStayReadable();
    void logFollowsTheLocale_data();
    void logFollowsTheLocale();
};

void TestIdentity::identityLocatesTheSettings()
{
    Identity::apply();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Relvex"));
    QCOMPARE(QCoreApplication::organizationName(), QString::fromLatin1(Identity::kOrganizationName));
}

void TestIdentity::logFollowsTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("codec");
    QTest::newRow("Russian, UTF-8") << QByteArray("ru_RU.UTF-8") << "UTF-8";
    QTest::newRow("C, utf8") << QByteArray("C.utf8") << "UTF-8";
    QTest::newRow("Russian, code page 1251") << QByteArray("ru_RU.CP1251") << "windows-1251";
    // The code set ends at the @, and its lower-case spelling must be recognised too.
    QTest::newRow("with a modifier") << QByteArray("ru_RU.cp1251@euro") << "windows-1251";
    QTest::newRow("KOI8-R") << QByteArray("ru_RU.KOI8-R") << "KOI8-R";
    // With no code set named, an empty locale or an unknown set, the expected codec is
    // windows-1251.
    QTest::newRow("C locale") << QByteArray("C") << "windows-1251";
    QTest::newRow("none") << QByteArray() << "windows-1251";
    QTest::newRow("unknown code set") << QByteArray("ru_RU.NO-SUCH-SET") << "windows-1251";
}

void TestIdentity::logFollowsTheLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, codec);
    // Compares the codec's own name, so utf8 and UTF-8 both have to give "UTF-8".
    QCOMPARE(QString::fromLatin1(Identity::logCodecFor(locale)->name()), codec);
}

void TestIdentity::cyrillicFileNamesStayReadable()
{
#ifdef Q_OS_WIN
    QSKIP("file names are UTF-16 on Windows");
#else
    Identity::setLocalCodec();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Тест и проверка.prj")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The name on disk is what every other program of the system reads: UTF-8 here.
    QByteArrayList names;
    // readdir returns the raw bytes. Listing through Qt would decode them with the codec that
    // encoded them and could hide a wrong one. If opendir fails, names stays empty and the check
    // below fails.
    if (DIR* listing = opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent* entry = readdir(listing))
            names.append(QByteArray(entry->d_name));
        closedir(listing);
    }
    QVERIFY2(names.contains(QStringLiteral("Тест и проверка.prj").toUtf8()), names.join(' ').constData());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Тест и проверка.prj"))));
#endif
}

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
