/*
 * Checks the names and log codec that Identity sets up, and, outside Windows, that a Cyrillic file
 * name reaches the disk as UTF-8 even after Identity::setLocalCodec().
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
};

void TestIdentity::identityLocatesTheSettings()
{
    Identity::apply();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Relvex"));
    QCOMPARE(QCoreApplication::organizationName(), QString::fromLatin1(Identity::kOrganizationName));
    QCOMPARE(QString::fromLatin1(Identity::logCodec()->name()), QStringLiteral("windows-1251"));
}

void TestIdentity::cyrillicFileNamesStayReadable()
{
#ifdef Q_OS_WIN
    QSKIP("file names are UTF-16 on Windows");
#else
    // Must precede the file's creation, so that its name is encoded with this codec setting in
    // force.
    Identity::setLocalCodec();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Тест и проверка.prj")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The name on disk is what every other program of the system reads: UTF-8 here.
    QByteArrayList names;
    // Raw readdir bytes are compared because Qt would decode a name by its own rules and could
    // hide a wrong encoding. If opendir fails, names stays empty and the check below fails.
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
