// errorText renders a library status code with its message in three decodings.

#include "hardware/errortext.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"

#include <QtTest>

class TestErrorText : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with the next one by its name: it runs first, and the other then
    // runs once for each row.
    void rendersTheLibraryMessage_data();
    void rendersTheLibraryMessage();
    void everyCodeHasAMessage();
};

void TestErrorText::rendersTheLibraryMessage_data()
{
    QTest::addColumn<int>("library");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    // QString::arg fills every %1 at once. The messages are plain ASCII, so all three decodings
    // must give the same text.
    const QString three = QStringLiteral("fromLocal8bit: %1 | fromUtf8: %1 | asIs: %1");
    QTest::newRow("vmkapi, no server") << 0 << int(VMK_E_CONNECT)
                                       << "(-3):" + three.arg("The crate server does not answer at this address");
    QTest::newRow("vmk70api, busy") << 1 << int(VMK70_E_BUSY) << "(-8):" + three.arg("The module is open by another client");
    QTest::newRow("vmk70api, success") << 1 << 0 << "(0):" + three.arg("Success");
    QTest::newRow("vmk70api, unknown code") << 1 << -4711 << "(-4711):" + three.arg("Unknown error code");
    QTest::newRow("vmkapi, positive code") << 0 << 12 << "(12):" + three.arg("Unknown error code");
    // Libraries 0 and 1 are known; with 2 or -1 the code is still shown, but a placeholder stands
    // in for all three decodings.
    QTest::newRow("unknown library") << 2 << -3 << QStringLiteral("(-3):<unknown module's message>");
    QTest::newRow("negative library") << -1 << 0 << QStringLiteral("(0):<unknown module's message>");
}

void TestErrorText::rendersTheLibraryMessage()
{
    QFETCH(int, library);
    QFETCH(int, code);
    QFETCH(QString, expected);
    QCOMPARE(errorText(library, code), expected);
}

void TestErrorText::everyCodeHasAMessage()
{
    // Counts up from VMK_E_TIMEOUT to -1, so a code below that start would go unchecked.
    for (int code = VMK_E_TIMEOUT; code < 0; ++code) {
        const QString text = errorText(CrateLibrary::Vmkapi, code);
        QVERIFY2(!text.contains("Unknown error code") && text.contains(" | fromUtf8: "), qPrintable(text));
    }
    // The start must likewise be the lowest code of this library. The prefix check also catches a
    // text rendered for another number.
    for (int code = VMK70_E_NOT_SLAVE; code < 0; ++code) {
        const QString text = errorText(CrateLibrary::Vmk70api, code);
        QVERIFY2(!text.contains("Unknown error code") && text.startsWith(QString("(%1):").arg(code)), qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_errortext.moc"
