/*
 * Fills the tree from the folder remembered in the settings and keeps there, under each project's
 * UUID, whether it is unfolded. The items carry their own data in further columns: a project item
 * its UUID, a test item its file path and index, and the slots read these back instead of keeping
 * a separate map. Choosing a folder stores its path and then refreshes, while activating a test
 * item ends in a signal with the path and index.
 */
#include "ui/project/projectstreepanel.h"

#include "storage/projectstree.h"
#include "ui/dialogs/dialogs.h"
#include "ui/project/projectsession.h"

#include <QHeaderView>
#include <QIcon>
#include <QSettings>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <optional>

namespace {

const char* const kFolderIcon = ":/icons/folder.png";
const char* const kProjectIcon = ":/icons/tree-project.png";
const char* const kTestIcon = ":/icons/tree-test.png";

const char* const kRootDirKey = "ProjectsTreeRootDir";
const char* const kStateGroup = "TreeState";

// Items are told apart by the number of their columns; the extra ones stay hidden.
constexpr int kProjectColumns = 2;
constexpr int kTestColumns = 3;

// The full key, not a group entered on the store: unfolding an item while the tree is being
// restored writes into the store from inside the restoring.
QString stateKey(const QString& uuid)
{
    return QString::fromLatin1(kStateGroup) + QLatin1Char('/') + uuid;
}

} // namespace

// The store and the cipher are held by reference, so both have to outlive the panel.
ProjectsTreePanel::ProjectsTreePanel(QTreeWidget* projectsTree, QSettings& store, const ProjectCipher& projectCipher,
                                     QObject* parent)
    : QObject(parent), tree(projectsTree), settings(store), cipher(projectCipher)
{
    tree->header()->hide();
    connect(tree, &QTreeWidget::itemActivated, this, &ProjectsTreePanel::activated);
    connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { rememberFold(item, true); });
    connect(tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { rememberFold(item, false); });
}

void ProjectsTreePanel::refresh()
{
    const std::optional<ProjectsTree::Folder> folder =
        ProjectsTree::read(settings.value(QString::fromLatin1(kRootDirKey)).toString(), cipher);
    if (!folder)
        return;
    tree->clear();
    tree->setColumnCount(1);
    // A double click may also activate the item, and activated() toggles the fold itself; with
    // both at work the item would end as it began.
    tree->setExpandsOnDoubleClick(false);
    // With its single column the root is neither a project nor a test, so its fold is not
    // remembered and activating it only folds or unfolds it.
    auto* root = new QTreeWidgetItem(QStringList{folder->name});
    root->setIcon(0, QIcon(QString::fromLatin1(kFolderIcon)));

    QList<QTreeWidgetItem*> projectItems;
    for (const ProjectsTree::ProjectEntry& entry : folder->projects) {
        // A project that could not be read still gets its item below, after the box about it.
        ProjectSession::reportLoadFailure(tree->window(), entry.result);
        auto* projectItem = new QTreeWidgetItem(QStringList{entry.fileName, entry.uuid});
        projectItem->setIcon(0, QIcon(QString::fromLatin1(kProjectIcon)));
        for (int index = 0; index < entry.testNames.size(); ++index) {
            auto* testItem =
                new QTreeWidgetItem(projectItem, QStringList{entry.testNames.at(index), entry.filePath, QString::number(index)});
            testItem->setIcon(0, QIcon(QString::fromLatin1(kTestIcon)));
        }
        projectItems.append(projectItem);
    }
    root->addChildren(projectItems);
    tree->insertTopLevelItem(0, root);
    if (root->childCount() > 0)
        root->setExpanded(true);

    // Folds are restored only now because setExpanded() needs an item that is already in the tree.
    for (QTreeWidgetItem* projectItem : qAsConst(projectItems)) {
        // A project without tests has nothing to unfold, and its remembered fold stays in the
        // store untouched.
        if (projectItem->childCount() == 0)
            continue;
        const QString uuid = projectItem->text(1);
        // Without a UUID there is nothing to find the project by at the next start.
        const bool unfolded = !uuid.isEmpty() && settings.value(stateKey(uuid), false).toBool();
        projectItem->setExpanded(unfolded);
    }
}

void ProjectsTreePanel::chooseFolder()
{
    settings.remove(QString::fromLatin1(kStateGroup));
    settings.sync();
    const QString directory =
        Dialogs::instance().existingDirectory(tree->window(), tr("Выбор папки для дерева проектов"), QString());
    if (directory.isEmpty())
        return;
    settings.setValue(QString::fromLatin1(kRootDirKey), directory);
    settings.sync();
    refresh();
}

void ProjectsTreePanel::rememberFold(const QTreeWidgetItem* item, bool expanded)
{
    // Test items and the root are told apart by their column count. Projects without a UUID are
    // left out too, or they would all share one key.
    if (!item || item->columnCount() != kProjectColumns || item->text(1).isEmpty())
        return;
    settings.setValue(stateKey(item->text(1)), expanded);
    settings.sync();
}

void ProjectsTreePanel::activated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    item->setExpanded(!item->isExpanded());
    if (item->columnCount() != kTestColumns)
        return;
    bool isNumber = false;
    const int testIndex = item->text(2).toInt(&isNumber);
    // The text "2" gives index 2. A failed toInt() returns 0, which would pass for the first test,
    // so the flag decides and -1 is sent instead.
    emit testActivated(item->text(1), isNumber ? testIndex : -1);
}
