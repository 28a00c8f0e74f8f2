// No source file includes a header of a higher layer, no files include each other in a loop, and
// docs/developers.md lists the layers in the order this check holds. The few includes that still run up a floor are listed with their
// reason; one that is no longer there fails the check too, so the list stays true.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <functional>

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

struct Include {
    int line;
    QString text;
    QString path; // as written: "model/project.h"
};

// Every source file under the layer folders, by its path from the source folder, with the
// project headers it includes.
QMap<QString, QVector<Include>> readSources()
{
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    QMap<QString, QVector<Include>> sources;
    for (const QString& layer : kLayers) {
        QDirIterator it(sourceDir() + '/' + layer, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            QVector<Include>& includes = sources[QDir(sourceDir()).relativeFilePath(path)];
            QTextStream in(&file);
            for (int lineNumber = 1; !in.atEnd(); ++lineNumber) {
                const QString line = in.readLine();
                const QRegularExpressionMatch m = include.match(line);
                if (m.hasMatch())
                    includes.push_back({lineNumber, line.trimmed(), m.captured(1)});
            }
        }
    }
    return sources;
}

QString layerOf(const QString& path) { return path.section('/', 0, 0); }

} // namespace

class TestLayers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noIncludeRunsUpAFloor();
    void noIncludeLoop();
    void developersGuideListsTheLayersInOrder();

private:
    QMap<QString, QVector<Include>> mSources;
};

void TestLayers::initTestCase()
{
    mSources = readSources();
    for (const QString& layer : kLayers) {
        const bool hasSources = std::any_of(mSources.keyBegin(), mSources.keyEnd(),
                                            [&](const QString& path) { return layerOf(path) == layer; });
        QVERIFY2(hasSources, qPrintable(layer + " has no sources"));
    }
}

void TestLayers::noIncludeRunsUpAFloor()
{
    QStringList upward;
    QSet<QString> seen;
    for (auto file = mSources.cbegin(); file != mSources.cend(); ++file) {
        const int rank = kLayers.indexOf(layerOf(file.key()));
        for (const Include& include : file.value()) {
            const QString included = layerOf(include.path);
            if (!include.path.contains('/') || kLayers.indexOf(included) <= rank)
                continue;
            seen.insert(file.key() + " -> " + included);
            const bool excepted = std::any_of(std::begin(kExceptions), std::end(kExceptions), [&](const Exception& e) {
                return file.key() == QLatin1String(e.file) && included == QLatin1String(e.includedLayer);
            });
            if (!excepted)
                upward << QStringLiteral("%1:%2: %3").arg(file.key()).arg(include.line).arg(include.text);
        }
    }
    QVERIFY2(upward.isEmpty(), qPrintable("includes of a higher layer:\n" + upward.join('\n')));
    for (const Exception& e : kExceptions) {
        const QString key = QLatin1String(e.file) + " -> " + QLatin1String(e.includedLayer);
        QVERIFY2(seen.contains(key), qPrintable(key + " is listed as an exception (" + QLatin1String(e.reason) + ") but no longer included"));
    }
}

// Depth first through the includes between project files; a file met again while it is still
// on the path closes a loop.
void TestLayers::noIncludeLoop()
{
    enum class Visit { Open, Done };
    QHash<QString, Visit> visits;
    QStringList path;
    QStringList loop;
    std::function<void(const QString&)> visit = [&](const QString& file) {
        visits.insert(file, Visit::Open);
        path << file;
        for (const Include& include : mSources.value(file)) {
            if (!loop.isEmpty())
                break;
            if (!mSources.contains(include.path))
                continue;
            const auto seen = visits.constFind(include.path);
            if (seen == visits.cend())
                visit(include.path);
            else if (*seen == Visit::Open)
                loop = path.mid(path.indexOf(include.path)) << include.path;
        }
        path.removeLast();
        visits.insert(file, Visit::Done);
    };
    for (auto file = mSources.keyBegin(); file != mSources.keyEnd() && loop.isEmpty(); ++file) {
        if (!visits.contains(*file))
            visit(*file);
    }
    QVERIFY2(loop.isEmpty(), qPrintable("include loop: " + loop.join(" -> ")));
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
