#pragma once

// Answers the fault dialog as a user does, for ScriptedDialogs::dialogScripts: the fault's type,
// the current's unit and each field typed, then «Задать» where the dialog takes it.

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

using FaultFields = std::vector<std::pair<const char*, QString>>;

// What the dialog said under its values is left in `refusal`; a dialog that does not take the
// fault is rejected.
inline std::function<int(QDialog&)> typingFault(const QString& type, int unit, const FaultFields& fields,
                                                QString* refusal = nullptr)
{
    return [=](QDialog& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("comboBoxFaultType"))->setCurrentText(type);
        dialog.findChild<QComboBox*>(QStringLiteral("comboBoxCurrentBase"))->setCurrentIndex(unit);
        for (const auto& [name, text] : fields) {
            auto* box = dialog.findChild<QDoubleSpinBox*>(QLatin1String(name));
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, text);
        }
        if (refusal)
            *refusal = dialog.findChild<QLabel*>(QStringLiteral("labelFaultRefusal"))->text();
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
        if (!ok->isEnabled())
            return int(QDialog::Rejected);
        ok->click();
        return dialog.result();
    };
}
