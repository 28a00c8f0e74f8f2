#pragma once

#include <QObject>
#include <QString>

class ProjectCipher;
class QSettings;
class QTreeWidget;
class QTreeWidgetItem;

// Decides what the projects tree shows of its folder, which projects stay unfolded, and what an item opens.
class ProjectsTreePanel : public QObject {
    Q_OBJECT

public:
    // The tree is the window's; the folder and the folds are kept in `settings`.
    ProjectsTreePanel(QTreeWidget* tree, QSettings& settings, const ProjectCipher& cipher, QObject* parent = nullptr);

    // Reads the folder again; the tree stays as it is when there is no folder.
    void refresh();
    // Asks for the folder. The remembered folds are forgotten, also when the choice is cancelled.
    void chooseFolder();

signals:
    // A test item was activated: its project file and the test's index (-1 when unknown).
    void testActivated(const QString& fileName, int testIndex);

private:
    void activated(QTreeWidgetItem* item);
    void rememberFold(const QTreeWidgetItem* item, bool expanded);

    QTreeWidget* tree;
    QSettings& settings;
    const ProjectCipher& cipher;
};
