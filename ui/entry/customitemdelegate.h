#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// The editor of plain table cells: a line edit, a fixed list of entries, or no editor at all
// for file cells, whose owner opens a file dialog instead.
class CustomItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Mode { Plain, List, File };

    explicit CustomItemDelegate(QObject* parent);

    void setItems(const QStringList& entries);
    void setFileMode(const QString& dir, const QString& caption, const QString& filter);

    Mode mode() const { return editMode; }
    QString fileDirectory() const { return fileDir; }
    QString fileCaption() const { return fileDialogCaption; }
    QString fileFilter() const { return fileDialogFilter; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    Mode editMode = Mode::Plain;
    QStringList entries;
    QString fileDir;
    QString fileDialogCaption;
    QString fileDialogFilter;
};
