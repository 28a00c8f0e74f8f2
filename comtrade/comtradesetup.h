#pragma once

#include "model/project.h"

#include <QDialog>
#include <QStringList>

class CustomItemDelegate;
class QDialogButtonBox;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

// Chooses the recorded channel that each of the ten outputs plays in the active COMTRADE test.
// A choice is written into the test the moment its cell changes; the window marks the project
// modified when the dialog was accepted after a change.
class ComtradeSetup : public QDialog {
    Q_OBJECT

public:
    ComtradeSetup(Project* project, QWidget* parent = nullptr);
    ~ComtradeSetup() override;

    // Called with the active test before each opening; the dialog works on the project's active
    // test, which is the same one.
    void setTest(int testIndex);
    bool isModified() const { return modified; }

    // The analog channel names of a configuration file in file order; empty when the file
    // cannot be read or parsed.
    static QStringList readChannelNames(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_tableWidgetComtradeChannels_itemChanged(QTableWidgetItem* item);

private:
    QVBoxLayout* verticalLayout;
    QTableWidget* tableWidgetComtradeChannels;
    QDialogButtonBox* buttonBox;
    Project* project;
    bool modified = false;
    CustomItemDelegate* delegate;
    const QStringList headerLabels;
    const QStringList signalLabels;
};
