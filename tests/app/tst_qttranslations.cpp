#include "app/qttranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// The toolkit's texts the user meets in the program's message boxes and file dialogs read in
// Russian once the catalogue is installed, as at start-up.
class TestQtTranslations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void searchesBesideTheProgramFirst();
    void standardButtonsAreRussian_data();
    void standardButtonsAreRussian();
    void fileDialogIsRussian();
};

void TestQtTranslations::initTestCase()
{
    // scripts/deps.sh installs the catalogue: its absence is a fault of the machine, not a skip.
    QVERIFY2(QtTranslations::install(*qApp), "qtbase_ru.qm was not found");
}

void TestQtTranslations::searchesBesideTheProgramFirst()
{
    const QStringList folders = QtTranslations::searchPath(QStringLiteral("/opt/relvex"));
    QCOMPARE(folders.size(), 2);
    QCOMPARE(folders.at(0), QStringLiteral("/opt/relvex/translations"));
    QCOMPARE(folders.at(1), QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

void TestQtTranslations::standardButtonsAreRussian_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Да");
    QTest::newRow("no") << int(QDialogButtonBox::No) << QStringLiteral("Нет");
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Отмена");
    QTest::newRow("ok") << int(QDialogButtonBox::Ok) << QStringLiteral("OK");
}

void TestQtTranslations::standardButtonsAreRussian()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto standard = static_cast<QDialogButtonBox::StandardButton>(button);
    QDialogButtonBox box(standard);
    QCOMPARE(box.button(standard)->text().remove(QLatin1Char('&')), text);

    // A question box of the program: the same buttons.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Внимание"), QStringLiteral("?"),
                         QMessageBox::StandardButtons(button));
    QCOMPARE(question.button(QMessageBox::StandardButton(button))->text().remove(QLatin1Char('&')), text);
}

void TestQtTranslations::fileDialogIsRussian()
{
    // The toolkit's own dialog, which is what a platform without a native one shows.
    QFileDialog dialog(nullptr, QStringLiteral("Открыть проект"), QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')), QStringLiteral("Открыть"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    QVERIFY2(!lookIn->text().contains(QStringLiteral("Look in")), qPrintable(lookIn->text()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QCOMPARE(buttons->button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Сохранить"));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
