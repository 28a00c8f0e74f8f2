#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// The editor of the channel dialog's channel column: a drop-down list that starts with an entry
// choosing no channel, then offers the recording's analog channels by name in file order, each
// with its unit as a tooltip. A cell holds the chosen channel's name exactly, or nothing.
class ComtradeChannelDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ComtradeChannelDelegate(QObject* parent);

    void setChannels(const QStringList& names, const QStringList& units);
    // The text of the entry that chooses no channel.
    static QString noneText();

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList mNames;
    QStringList mUnits;
};
