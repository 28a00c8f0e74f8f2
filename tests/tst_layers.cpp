// No source file includes a header of a higher layer, no files include each other in a loop, and
// docs/developers.md lists the layers in the order this check holds.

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

QString sourceDir() { return QStringLiteral(RELVEX_SOURCE_DIR); }

struct Include {
    int line;
    QString text;
    QString path; // as written: "model/project.h" or <QWidget>
    bool system;  // written in angle brackets
};

// Every source file under the layer folders, by its path from the source folder, with the
// headers it includes.
QMap<QString, QVector<Include>> readSources()
{
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([\"<])([^\">]+)[\">]"));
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
                    includes.push_back({lineNumber, line.trimmed(), m.captured(2), m.captured(1) == "<"});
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
    void widgetsOnlyInUi();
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
    for (auto file = mSources.cbegin(); file != mSources.cend(); ++file) {
        const int rank = kLayers.indexOf(layerOf(file.key()));
        for (const Include& include : file.value()) {
            const QString included = layerOf(include.path);
            if (include.system || !include.path.contains('/') || kLayers.indexOf(included) <= rank)
                continue;
            upward << QStringLiteral("%1:%2: %3").arg(file.key()).arg(include.line).arg(include.text);
        }
    }
    QVERIFY2(upward.isEmpty(), qPrintable("includes of a higher layer:\n" + upward.join('\n')));
}

// The floors below ui/ are the libraries the command-line tool, the tests and the benchmarks
// link without a display: none of them may include a header of the widgets module.
void TestLayers::widgetsOnlyInUi()
{
    const QStringList widgetHeaders = QDir(QStringLiteral(RELVEX_QT_WIDGETS_HEADERS)).entryList(QDir::Files);
    QVERIFY2(widgetHeaders.contains("QWidget"), RELVEX_QT_WIDGETS_HEADERS " lists no QWidget");
    const int uiRank = kLayers.indexOf("ui");
    QStringList widgetUsers;
    for (auto file = mSources.cbegin(); file != mSources.cend(); ++file) {
        if (kLayers.indexOf(layerOf(file.key())) >= uiRank)
            continue;
        for (const Include& include : file.value()) {
            const QString header = include.path.startsWith("QtWidgets/") ? include.path.mid(10) : include.path;
            if (include.system && (header == "QtWidgets" || widgetHeaders.contains(header)))
                widgetUsers << QStringLiteral("%1:%2: %3").arg(file.key()).arg(include.line).arg(include.text);
        }
    }
    QVERIFY2(widgetUsers.isEmpty(), qPrintable("widgets below ui/:\n" + widgetUsers.join('\n')));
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
