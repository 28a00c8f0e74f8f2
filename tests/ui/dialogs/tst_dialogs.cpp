// The real question box with answers the caller names, as the user meets it: the buttons carry
// the texts given, a click answers with its index, Escape with the last one (the way out).

#include "tests/ui/modalscript.h"

#include "ui/dialogs/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void chooseAnswersWithTheButtonPressed_data();
    void chooseAnswersWithTheButtonPressed();
};

void TestDialogs::chooseAnswersWithTheButtonPressed_data()
{
    QTest::addColumn<QString>("press"); // a button's text, or "Escape"
    QTest::addColumn<int>("answer");
    QTest::newRow("first") << "Перезаписать" << 0;
    QTest::newRow("second") << "Сохранить как..." << 1;
    QTest::newRow("last") << "Отмена" << 2;
    QTest::newRow("Escape") << "Escape" << 2;
}

void TestDialogs::chooseAnswersWithTheButtonPressed()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    const QStringList answers{"Перезаписать", "Сохранить как...", "Отмена"};
    QWidget window;
    window.show();
    Dialogs dialogs;
    int chosen = -1;
    QStringList texts;
    QString shownText;
    const bool shown = runModal<QMessageBox>(
        &window, [&] { chosen = dialogs.choose(&window, QStringLiteral("Внимание"), QStringLiteral("Файл изменён"), answers); },
        [&](QMessageBox& box) {
            shownText = box.text();
            for (QAbstractButton* button : box.buttons())
                texts.append(button->text());
            if (press == QLatin1String("Escape")) {
                QTest::keyClick(&box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == press)
                    button->click();
            }
        });
    QVERIFY(shown);
    QCOMPARE(shownText, QStringLiteral("Файл изменён"));
    texts.sort();
    QStringList expected = answers;
    expected.sort();
    QCOMPARE(texts, expected);
    QCOMPARE(chosen, answer);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
