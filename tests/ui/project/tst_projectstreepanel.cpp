// The projects tree without a window: what it shows of its folder, the folds it remembers,
// what an activated item stands for, and the choice of the folder.

#include "tests/ui/scripteddialogs.h"

#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "ui/project/projectstreepanel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// A tree with a settings file and a folder "projects" of its own.
struct Fixture {
    // The initialiser reads dir, so dir has to stay declared above settings. The tester is made in
    // the body and declared last, so it is destroyed before the tree whose model it watches.
    Fixture() : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        QDir(dir.path()).mkdir(QStringLiteral("projects"));
        tester = std::make_unique<QAbstractItemModelTester>(tree.model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    QString folder() const { return dir.filePath(QStringLiteral("projects")); }
    // A null uuid, the default, leaves the project with whatever its constructor gave it, while an
    // empty but non-null string replaces that with no UUID at all. Returns the absolute file name,
    // or an empty string when saving fails.
    QString write(const QString& name, const QStringList& testNames, const QString& uuid = QString())
    {
        Project project(name.toUtf8());
        if (!uuid.isNull())
            project.uuid = uuid;
        for (const QString& testName : testNames)
            project.tests.emplace_back(testName.toUtf8());
        const QString fileName = QDir(folder()).absoluteFilePath(name);
        return ProjectFile::save(project, cipher, fileName) == ProjectFile::SaveResult::Saved ? fileName : QString();
    }
    // Only the setting changes here; the tree shows the folder after the next refresh().
    void useFolder() { settings.setValue(QStringLiteral("ProjectsTreeRootDir"), folder()); }
    // Needs a root item: with an empty tree topLevelItem(0) is null, so call it only after a
    // refresh that found the folder.
    QTreeWidgetItem* projectItem(int index) const { return tree.topLevelItem(0)->child(index); }

    QTemporaryDir dir;
    QSettings settings;
    ProjectCipher cipher{BuildConfig::kProjectKey};
    ScriptedDialogs dialogs;
    QTreeWidget tree;
    // Built from the tree, the settings and the cipher, so it stays below them and is destroyed
    // before them.
    ProjectsTreePanel panel{&tree, settings, cipher};
    QSignalSpy activated{&panel, &ProjectsTreePanel::testActivated};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// Each slot builds a Fixture of its own, so no settings, files or recorded dialogs pass from one
// test to another.
class TestProjectsTreePanel : public QObject {
    Q_OBJECT

private slots:
    void showsTheFolder();
    void foldsAreRemembered();
    void activation();
    void choosingTheFolder();
};

void TestProjectsTreePanel::showsTheFolder()
{
    Fixture f;
    // The setting is not written yet, although the folder already exists on disk.
    f.panel.refresh();
    QCOMPARE(f.tree.topLevelItemCount(), 0);

    const QString a = f.write(QStringLiteral("a.prj"), {QStringLiteral("Первый"), QStringLiteral("Второй")});
    QFile damaged(QDir(f.folder()).absoluteFilePath(QStringLiteral("b.prj")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a project");
    damaged.close();
    f.useFolder();
    f.panel.refresh();

    // QCOMPARE leaves the test when it fails, so the lines below never reach into a missing root.
    QCOMPARE(f.tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = f.tree.topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("projects"));
    QVERIFY(root->isExpanded());
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(f.projectItem(0)->text(0), QStringLiteral("a.prj"));
    QCOMPARE(f.projectItem(0)->childCount(), 2);
    QCOMPARE(f.projectItem(0)->child(1)->text(0), QStringLiteral("Второй"));
    // Column 1 of a test item holds the absolute file name of its project, which is what write()
    // returned.
    QCOMPARE(f.projectItem(0)->child(1)->text(1), a);
    // A damaged file still gets its item, without tests, and its box.
    QCOMPARE(f.projectItem(1)->text(0), QStringLiteral("b.prj"));
    QCOMPARE(f.projectItem(1)->childCount(), 0);
    QCOMPARE(f.dialogs.kinds(), QStringList{"critical"});
    QCOMPARE(f.dialogs.shown.first().text, QStringLiteral("Файл проекта поврежден"));
}

void TestProjectsTreePanel::foldsAreRemembered()
{
    Fixture f;
    f.write(QStringLiteral("a.prj"), {QStringLiteral("T")}, QStringLiteral("uuid-a"));
    // QString("") is empty but not null, so write() takes it and the project is saved without a
    // UUID.
    f.write(QStringLiteral("b.prj"), {QStringLiteral("T")}, QString(""));
    f.useFolder();
    f.panel.refresh();
    QVERIFY(!f.projectItem(0)->isExpanded());

    f.projectItem(0)->setExpanded(true);
    f.projectItem(1)->setExpanded(true);
    // Unfolding stores the state at once under the project's UUID, with no call to save it.
    QCOMPARE(f.settings.value(QStringLiteral("TreeState/uuid-a")).toBool(), true);

    // Read again, the project with a UUID stays unfolded; one without is always folded.
    f.panel.refresh();
    QVERIFY(f.projectItem(0)->isExpanded());
    QVERIFY(!f.projectItem(1)->isExpanded());
    f.projectItem(0)->setExpanded(false);
    QCOMPARE(f.settings.value(QStringLiteral("TreeState/uuid-a")).toBool(), false);
}

void TestProjectsTreePanel::activation()
{
    Fixture f;
    const QString a = f.write(QStringLiteral("a.prj"), {QStringLiteral("Первый"), QStringLiteral("Второй")});
    f.useFolder();
    f.panel.refresh();

    // The root and the projects only fold and unfold.
    emit f.tree.itemActivated(f.projectItem(0), 0);
    QVERIFY(f.projectItem(0)->isExpanded());
    // The root starts unfolded and the project folded, so one activation folds the first and
    // unfolds the second.
    emit f.tree.itemActivated(f.tree.topLevelItem(0), 0);
    QVERIFY(!f.tree.topLevelItem(0)->isExpanded());
    QCOMPARE(f.activated.count(), 0);

    emit f.tree.itemActivated(f.projectItem(0)->child(1), 0);
    QCOMPARE(f.activated.count(), 1);
    // The signal carries the project's file name and the test's index from zero: the second test
    // gives 1.
    QCOMPARE(f.activated.first(), (QList<QVariant>{a, 1}));
}

void TestProjectsTreePanel::choosingTheFolder()
{
    Fixture f;
    f.write(QStringLiteral("a.prj"), {QStringLiteral("T")});
    // No project here has this key, so it can only go if the whole group is cleared.
    f.settings.setValue(QStringLiteral("TreeState/old"), true);

    // Cancelled: the folds are forgotten all the same, and there is still no folder.
    f.panel.chooseFolder();
    // With no file name queued, the scripted dialog answers as if cancelled.
    QCOMPARE(f.dialogs.kinds(), QStringList{"directory"});
    QCOMPARE(f.dialogs.shown.first().title, QStringLiteral("Выбор папки для дерева проектов"));
    QVERIFY(!f.settings.contains(QStringLiteral("TreeState/old")));
    QVERIFY(!f.settings.contains(QStringLiteral("ProjectsTreeRootDir")));
    QCOMPARE(f.tree.topLevelItemCount(), 0);

    f.dialogs.fileNames.enqueue(f.folder());
    f.panel.chooseFolder();
    QCOMPARE(f.settings.value(QStringLiteral("ProjectsTreeRootDir")).toString(), f.folder());
    // No refresh() is called here: choosing a folder fills the tree by itself.
    QCOMPARE(f.tree.topLevelItemCount(), 1);
    QCOMPARE(f.projectItem(0)->text(0), QStringLiteral("a.prj"));
}

// The macro's main() creates the QApplication that widgets need. The .moc file is included because
// a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestProjectsTreePanel)
#include "tst_projectstreepanel.moc"
