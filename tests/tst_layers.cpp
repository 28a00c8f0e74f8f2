// No source file includes a header of a higher layer, and docs/developers.md lists the layers in
// the order this check holds. The few includes that still run up a floor are listed with their
// reason; one that is no longer there fails the check too, so the list stays true.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

#include <algorithm>

namespace {

// Lowest first: a file may include its own layer's headers and those of the layers below.
const QStringList kLayers = {
    "platform", "model", "storage", "hardware", "synth", "comtrade", "engine",
    "record", "preview", "report", "ui", "app", "tools",
};

struct Exception {
    const char* file;
    const char* includedLayer;
    const char* reason;
};

const Exception kExceptions[] = {
    {"comtrade/comtradesetup.cpp", "preview",
     "the COMTRADE channel dialog builds into relvex_ui and stays in comtrade/ until it moves to ui/"},
    {"comtrade/comtradesetup.cpp", "ui",
     "the COMTRADE channel dialog builds into relvex_ui and stays in comtrade/ until it moves to ui/"},
};

QString sourceDir() { return QStringLiteral(RELVEX_SOURCE_DIR); }

} // namespace

class TestLayers : public QObject {
    Q_OBJECT

private slots:
    void noIncludeRunsUpAFloor();
    void developersGuideListsTheLayersInOrder();
};

void TestLayers::noIncludeRunsUpAFloor()
{
    const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([a-z0-9_]+)/)"));
    QStringList upward;
    QSet<QString> seen;
    for (int rank = 0; rank < kLayers.size(); ++rank) {
        const QString layer = kLayers.at(rank);
        QDirIterator it(sourceDir() + '/' + layer, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(it.hasNext(), qPrintable(layer + " has no sources"));
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(sourceDir()).relativeFilePath(path);
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(relative));
            QTextStream in(&file);
            int lineNumber = 0;
            while (!in.atEnd()) {
                const QString line = in.readLine();
                ++lineNumber;
                const QRegularExpressionMatch m = include.match(line);
                if (!m.hasMatch() || kLayers.indexOf(m.captured(1)) <= rank)
                    continue;
                const QString key = relative + " -> " + m.captured(1);
                seen.insert(key);
                const bool excepted = std::any_of(std::begin(kExceptions), std::end(kExceptions), [&](const Exception& e) {
                    return relative == QLatin1String(e.file) && m.captured(1) == QLatin1String(e.includedLayer);
                });
                if (!excepted)
                    upward << QStringLiteral("%1:%2: %3").arg(relative).arg(lineNumber).arg(line.trimmed());
            }
        }
    }
    QVERIFY2(upward.isEmpty(), qPrintable("includes of a higher layer:\n" + upward.join('\n')));
    for (const Exception& e : kExceptions) {
        const QString key = QLatin1String(e.file) + " -> " + QLatin1String(e.includedLayer);
        QVERIFY2(seen.contains(key), qPrintable(key + " is listed as an exception but no longer included"));
    }
}

void TestLayers::developersGuideListsTheLayersInOrder()
{
    QFile file(sourceDir() + "/docs/developers.md");
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    const int section = text.indexOf(QLatin1String("\n## Layers\n"));
    QVERIFY(section >= 0);
    const int blockStart = text.indexOf(QLatin1String("```\n"), section);
    const int blockEnd = text.indexOf(QLatin1String("```"), blockStart + 4);
    QVERIFY(blockStart >= 0 && blockEnd > blockStart);
    QStringList listed;
    const QRegularExpression folder(QStringLiteral(R"(^([a-z0-9_]+)/)"));
    for (const QString& line : text.mid(blockStart + 4, blockEnd - blockStart - 4).split('\n')) {
        const QRegularExpressionMatch m = folder.match(line);
        if (m.hasMatch())
            listed << m.captured(1);
    }
    // The guide draws the floors top first.
    std::reverse(listed.begin(), listed.end());
    QCOMPARE(listed, kLayers);
}

QTEST_APPLESS_MAIN(TestLayers)
#include "tst_layers.moc"
