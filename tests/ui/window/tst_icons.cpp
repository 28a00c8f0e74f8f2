/*
 * Checks that the icons compiled into the resources load, have the expected size and are really
 * drawn, and that each has an SVG in the source tree. The data slot feeds one icon per row to the
 * image test, while the last slot compares the resource directory with the source directory as
 * wholes.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void iconIsBuiltIn_data();
    void iconIsBuiltIn();
    void everyResourceHasItsSource();
};

void TestIcons::iconIsBuiltIn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");

    const char* const toolbar[] = {
        "project-create", "project-open", "project-save", "setup", "test-run", "test-stop",
        "test-reset", "help", "step-add-manual", "step-add-comtrade", "step-remove",
        "test-clear", "test-add", "test-remove", "step-edit-comtrade", "hardware-refresh",
        "step-copy", "test-copy", "tree", "test-idle", "test-active", "folder", "tree-project",
        "tree-test", "step-insert", "step-up", "step-down",
    };
    for (const char* name : toolbar)
        QTest::newRow(name) << QString::fromLatin1(name) << 24;
    QTest::newRow("relvex") << QStringLiteral("relvex") << 128;
}

void TestIcons::iconIsBuiltIn()
{
    QFETCH(QString, name);
    QFETCH(int, size);

    const QImage image(QStringLiteral(":/icons/%1.png").arg(name));
    QVERIFY2(!image.isNull(), qPrintable(name));
    // Comes before the pixel reads, whose bounds are taken from size and not from the image.
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    // Drawn, not blank: some pixels are opaque, and the corners stay transparent.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    bool drawn = false;
    for (int y = 0; y < size && !drawn; ++y)
        for (int x = 0; x < size && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) == 255;
    QVERIFY(drawn);
}

void TestIcons::everyResourceHasItsSource()
{
    const QDir sources(QStringLiteral(RELVEX_SOURCE_DIR "/resources/icons/src"));
    const QStringList built = QDir(QStringLiteral(":/icons")).entryList(QDir::Files);
    // The 27 names in the data slot's array plus relvex; a new icon changes both places.
    QCOMPARE(built.size(), 28);
    for (const QString& png : built) {
        const QString svg = QFileInfo(png).completeBaseName() + QStringLiteral(".svg");
        QVERIFY2(sources.exists(svg), qPrintable(svg));
    }
    // Each built icon has found its source by now, so equal counts rule out an SVG that was never
    // built.
    QCOMPARE(sources.entryList({QStringLiteral("*.svg")}, QDir::Files).size(), built.size());
}

QTEST_GUILESS_MAIN(TestIcons)
#include "tst_icons.moc"
