// The failures of a run as the user reads them: a Russian message that says what to do, the
// technical text behind it (the log's and the message box's «Подробности»), and the kind of stage
// that failed.

#include "engine/runfailure.h"
#include "platform/vmk70api/vmk70api.h"

#include <QtTest>

#include <new>
#include <stdexcept>

// Makes a failure through each kind of factory call, then compares its kind, the Russian message
// and the technical details with the expected text. The first table covers failures from
// preparing, starting and playing a run, including thrown exceptions; the second covers the module
// library's codes met while configuring. Expected messages are put together from a sentence naming
// the module and a shared piece of advice, so a change of advice is made in one constant. Both
// types are declared as meta-types because they are column types in the tables.
Q_DECLARE_METATYPE(RunFailure)
Q_DECLARE_METATYPE(RunFailure::Kind)

namespace {

// RunFailure::thrown() takes no argument, so it can learn what was thrown only from the exception
// being handled and has to be called inside the catch block. The parameter is a plain function
// pointer, so the lambdas passed in must capture nothing. If raise() threw nothing, the default
// failure would come back and the row's comparisons would be made on that.
RunFailure fromThrown(void (*raise)())
{
    try {
        raise();
    } catch (...) {
        return RunFailure::thrown();
    }
    return RunFailure{};
}

// The closing advice of several messages, also placed inside kRefused and kOther below. It has to
// be defined before them, since they are built from it when the program starts.
const char kSearchAgain[] = "Выберите «Проект › Найти модули» и запустите тест снова.";
const char kLinkLost[] = "Связь с крейтом потеряна. Проверьте, что сервер крейтов запущен, а крейт включён и "
                         "подключён, затем выберите «Проект › Найти модули» и запустите тест снова.";
const char kGone[] = "Крейт или модуль больше не виден серверу крейтов. Проверьте крейт, затем выберите "
                     "«Проект › Найти модули» и запустите тест снова.";
const char kBusy[] = "Модуль занят другой программой. Закройте её, затем выберите «Проект › Найти модули» и "
                     "запустите тест снова.";
const char kSilent[] = "Модуль не отвечает. Выберите «Проект › Найти модули»: программа сбросит модуль и откроет "
                       "его снова; затем запустите тест.";
const QString kRefused = QStringLiteral("Модуль не принял настройку. %1 Если ошибка повторится, выключите и снова "
                                        "включите крейт.").arg(QString::fromUtf8(kSearchAgain));
const QString kOther = QStringLiteral("Модуль сообщил об ошибке. %1 Если ошибка повторится, перезапустите сервер "
                                      "крейтов.").arg(QString::fromUtf8(kSearchAgain));

// The library's text in the three decodings, for a message in plain ASCII.
QString libraryText(int code, const char* text)
{
    // The first arg() fills %1 with the code and the second replaces all three %2 at once. One
    // text can stand for the three decodings only while it is ASCII; with other characters they
    // could differ. For -4 the result begins "(-4):fromLocal8bit: ".
    return QStringLiteral("(%1):fromLocal8bit: %2 | fromUtf8: %2 | asIs: %2").arg(code).arg(QLatin1String(text));
}

} // namespace

// QtTest runs each _data function before the function of the same name and then calls that
// function once for each row.
class TestRunFailure : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void libraryCodes_data();
    void libraryCodes();
};

void TestRunFailure::texts_data()
{
    QTest::addColumn<RunFailure>("failure");
    QTest::addColumn<RunFailure::Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");

    using Kind = RunFailure::Kind;
    const QString searchAgain = QString::fromUtf8(kSearchAgain);
    // This overload takes a ready explanation in place of a library code. The explanation goes to
    // the details, after the role, and the user's message names the module in Russian without the
    // channel count.
    QTest::newRow("slave reports what cannot play")
        << RunFailure::configuration("slave", QStringLiteral("the module reports 9 DAC channels; a VMK70 has 1 to 8"))
        << Kind::Configuration
        << "Дополнительный модуль VMK70 сообщает параметры, с которыми тест не воспроизвести. " + searchAgain
        << "Configure error (Vmk70 module, slave): the module reports 9 DAC channels; a VMK70 has 1 to 8";
    // The synthesis error's text is already meant for the user, so it becomes the message
    // unchanged and the details stay empty.
    QTest::newRow("out of range") << RunFailure::signal({SynthError::Kind::OutOfRange,
                                                         QStringLiteral("Значения выходят за границы диапазона (IA)")})
                                  << Kind::Signal << "Значения выходят за границы диапазона (IA)" << QString();
    QTest::newRow("missing slave") << RunFailure::missingModule(QStringLiteral("Нет дополнительного модуля"))
                                   << Kind::MissingModule << "Нет дополнительного модуля" << QString();
    // The flag says whether a slave takes part: with one, the failure is of a synchronous start;
    // without one, of starting a single module.
    QTest::newRow("start with a slave") << RunFailure::start(true) << Kind::Start
                                        << "Невозможен синхронный запуск модулей" << QString();
    QTest::newRow("start without a slave") << RunFailure::start(false) << Kind::Start << "Невозможно запустить модуль"
                                           << QString();
    // A negative result is an error code, so the details give -4 and leave out the 4800 that were
    // to be sent. A result of zero or more is the amount taken, and the rows below expect it
    // beside the total.
    QTest::newRow("master send refused") << RunFailure::send("Master", -4, 4800) << Kind::Send
                                         << "Основной модуль VMK70 не принял сигнал, тест прерван. " + searchAgain
                                         << "Master data send error -4";
    QTest::newRow("slave send cut short") << RunFailure::send("Slave", 3, 9) << Kind::Send
                                          << "Дополнительный модуль VMK70 не принял сигнал, тест прерван. " + searchAgain
                                          << "Slave too long pack, sent 3 of 9";
    // Zero is the boundary between the two forms: it is reported as a short send, "sent 0 of 9",
    // and not as an error code.
    QTest::newRow("nothing sent of a block") << RunFailure::send("Master", 0, 9) << Kind::Send
                                             << "Основной модуль VMK70 не принял сигнал, тест прерван. " + searchAgain
                                             << "Master too long pack, sent 0 of 9";
    QTest::newRow("fell behind") << RunFailure::notEnoughPerformance() << Kind::Performance
                                 << "Компьютер не успел подготовить сигнал вовремя, тест прерван. Закройте другие "
                                    "программы и запустите тест снова."
                                 << "Not enough performance";
    QTest::newRow("input late") << RunFailure::inputNotReady() << Kind::Input
                                << "Состояние блок-контакта не пришло от крейта вовремя, тест прерван. Проверьте "
                                   "связь с крейтом, выберите «Проект › Найти модули» и запустите тест снова."
                                << "Input data not ready";
    // The kind is Input, as for input that comes late, and the details start with the same words
    // followed by the library's text. The message differs from kLinkLost: it says that the program
    // will find the crate by itself, with the manual search as the other choice.
    QTest::newRow("link lost while playing")
        << RunFailure::linkLost(VMK70_E_IO) << Kind::Input
        << "Связь с крейтом потеряна, тест прерван. Проверьте, что сервер крейтов запущен, а крейт включён и "
           "подключён: программа найдёт его сама, или выберите «Проект › Найти модули»."
        << "Input data not ready: " + libraryText(-4, "The connection to the crate server broke");
    const QString internal =
        QStringLiteral("Внутренняя ошибка программы, тест прерван. Сохраните проект и перезапустите программу.");
    // std::bad_alloc is itself a std::exception, so it has to be told apart before the general
    // case; otherwise the user would read the internal-error message instead of the advice to
    // close other programs.
    QTest::newRow("out of memory") << fromThrown([] { throw std::bad_alloc(); }) << Kind::Unexpected
                                   << "Не хватило памяти, тест прерван. Закройте другие программы и запустите тест снова."
                                   << "Not enough memory";
    // For a standard exception the details are its what() text. The next row throws an int, which
    // has no such text, so a fixed phrase takes its place under the same message.
    QTest::newRow("a standard exception") << fromThrown([] { throw std::runtime_error("table full"); })
                                          << Kind::Unexpected << internal << "table full";
    QTest::newRow("anything else thrown") << fromThrown([] { throw 42; }) << Kind::Unexpected << internal
                                          << "Unexpected failure";
}

void TestRunFailure::texts()
{
    QFETCH(RunFailure, failure);
    QFETCH(RunFailure::Kind, kind);
    QFETCH(QString, message);
    QFETCH(QString, details);
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.message, message);
    QCOMPARE(failure.details, details);
    // The log and the command line give both, the message first.
    QCOMPARE(failure.fullText(), details.isEmpty() ? message : message + QLatin1Char('\n') + details);
}

// Every code the module library can answer a configuration with: the user reads what it means
// and what to do, never the library's text; the details keep that text whole.
void TestRunFailure::libraryCodes_data()
{
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // A full text is compared exactly, while a text ending in a colon fixes only the role and the
    // number, for codes whose library wording is not pinned here.
    QTest::addColumn<QString>("details"); // ending in ":" the start of the details

    const QString master = QStringLiteral("Основной модуль VMK70 не настроен для теста. ");
    const QString slave = QStringLiteral("Дополнительный модуль VMK70 не настроен для теста. ");
    const QString masterDetails = QStringLiteral("Configure error (Vmk70 module, master): ");
    // Four codes lead to the same advice about a lost link: a broken connection, a handle that is
    // not open, a server that does not answer and a time-out. The user has the same things to
    // check in each case, and the details keep the codes apart.
    QTest::newRow("connection broke") << QByteArray("master") << int(VMK70_E_IO) << master + kLinkLost
                                      << masterDetails + libraryText(-4, "The connection to the crate server broke");
    QTest::newRow("handle not open") << QByteArray("master") << int(VMK70_E_NOT_OPEN) << master + kLinkLost
                                     << masterDetails + libraryText(-2, "The module handle is not open");
    QTest::newRow("server silent") << QByteArray("slave") << int(VMK70_E_CONNECT) << slave + kLinkLost
                                   << "Configure error (Vmk70 module, slave): "
                                          + libraryText(-3, "The crate server does not answer");
    QTest::newRow("time-out") << QByteArray("master") << int(VMK70_E_TIMEOUT) << master + kLinkLost
                              << masterDetails + "(-14):";
    QTest::newRow("crate gone") << QByteArray("master") << int(VMK70_E_NO_CRATE) << master + kGone
                                << masterDetails + libraryText(-6, "No crate with this serial number");
    QTest::newRow("module gone") << QByteArray("master") << int(VMK70_E_NO_MODULE) << master + kGone
                                 << masterDetails + "(-7):";
    QTest::newRow("taken by another client") << QByteArray("master") << int(VMK70_E_BUSY) << master + kBusy
                                             << masterDetails + libraryText(-8, "The module is open by another client");
    QTest::newRow("module silent") << QByteArray("master") << int(VMK70_E_OPEN_FAILED) << master + kSilent
                                   << masterDetails + "(-9):";
    QTest::newRow("configuration refused") << QByteArray("master") << int(VMK70_E_CONFIG) << master + kRefused
                                           << masterDetails + libraryText(-10, "The module refused the configuration");
    QTest::newRow("not configured") << QByteArray("slave") << int(VMK70_E_NOT_CONFIGURED) << slave + kRefused
                                    << QStringLiteral("Configure error (Vmk70 module, slave): (-11):");
    // These codes share the general advice, since none has a remedy of its own. The code is part
    // of the row name, so a failing row can be told from the others, and the expected details end
    // in a colon, so only the number is compared.
    for (int code : {VMK70_E_PARAM, VMK70_E_PROTOCOL, VMK70_E_STATE, VMK70_E_START, VMK70_E_SEND, VMK70_E_NOT_MASTER,
                     VMK70_E_NOT_SLAVE, VMK70_E_OVERRUN})
        QTest::addRow("code %d", code) << QByteArray("master") << code << master + kOther
                                       << masterDetails + QStringLiteral("(%1):").arg(code);
    // The message is the same as for the codes in the loop above, but here the library's "Unknown
    // error code" is expected in full. It is the phrase that libraryCodes() forbids for the rows
    // checked by their start.
    QTest::newRow("a code the library does not know")
        << QByteArray("master") << -4711 << master + kOther << masterDetails + libraryText(-4711, "Unknown error code");
}

void TestRunFailure::libraryCodes()
{
    QFETCH(QByteArray, role);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, details);
    const RunFailure failure = RunFailure::configuration(role.constData(), code);
    QCOMPARE(failure.kind, RunFailure::Kind::Configuration);
    QCOMPARE(failure.message, message);
    // Adding "fromLocal8bit: " to the expected start proves that the library's text follows the
    // number directly. The second check then proves that the library has wording of its own for
    // the code, because a code it did not know would bring the unknown-code phrase.
    if (details.endsWith(QLatin1Char(':'))) {
        QVERIFY2(failure.details.startsWith(details + QStringLiteral("fromLocal8bit: ")), qPrintable(failure.details));
        QVERIFY2(!failure.details.contains(QStringLiteral("Unknown error code")), qPrintable(failure.details));
    } else {
        QCOMPARE(failure.details, details);
    }
}

QTEST_APPLESS_MAIN(TestRunFailure)
#include "tst_runfailure.moc"
