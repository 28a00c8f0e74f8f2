// The failures of a run as the user reads them: the fixed texts each stage has always shown,
// with the kind of stage that failed.

#include "engine/runfailure.h"

#include <QtTest>

#include <new>
#include <stdexcept>

Q_DECLARE_METATYPE(RunFailure)
Q_DECLARE_METATYPE(RunFailure::Kind)

namespace {

RunFailure fromThrown(void (*raise)())
{
    try {
        raise();
    } catch (...) {
        return RunFailure::thrown();
    }
    return RunFailure{};
}

} // namespace

class TestRunFailure : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
};

void TestRunFailure::texts_data()
{
    QTest::addColumn<RunFailure>("failure");
    QTest::addColumn<RunFailure::Kind>("kind");
    QTest::addColumn<QString>("message");

    using Kind = RunFailure::Kind;
    QTest::newRow("configuration of the master")
        << RunFailure::configuration("master", QStringLiteral("(-7):refused")) << Kind::Configuration
        << "Configure error (Vmk70 module, master): (-7):refused";
    QTest::newRow("configuration of the slave")
        << RunFailure::configuration("slave", QStringLiteral("the module reports 9 DAC channels; a VMK70 has 1 to 8"))
        << Kind::Configuration
        << "Configure error (Vmk70 module, slave): the module reports 9 DAC channels; a VMK70 has 1 to 8";
    QTest::newRow("out of range") << RunFailure::signal({SynthError::Kind::OutOfRange,
                                                         QStringLiteral("Значения выходят за границы диапазона (IA)")})
                                  << Kind::Signal << "Значения выходят за границы диапазона (IA)";
    QTest::newRow("start with a slave") << RunFailure::start(true) << Kind::Start
                                        << "Невозможен синхронный запуск модулей";
    QTest::newRow("start without a slave") << RunFailure::start(false) << Kind::Start << "Невозможно запустить модуль";
    QTest::newRow("master send refused") << RunFailure::send("Master", -4, 4800) << Kind::Send
                                         << "Master data send error -4";
    QTest::newRow("slave send cut short") << RunFailure::send("Slave", 3, 9) << Kind::Send
                                          << "Slave too long pack, sent 3 of 9";
    QTest::newRow("nothing sent of a block") << RunFailure::send("Master", 0, 9) << Kind::Send
                                             << "Master too long pack, sent 0 of 9";
    QTest::newRow("fell behind") << RunFailure::notEnoughPerformance() << Kind::Performance << "Not enough performance";
    QTest::newRow("input late") << RunFailure::inputNotReady() << Kind::Input << "Input data not ready";
    QTest::newRow("out of memory") << fromThrown([] { throw std::bad_alloc(); }) << Kind::Unexpected
                                   << "Not enough memory";
    QTest::newRow("a standard exception") << fromThrown([] { throw std::runtime_error("table full"); })
                                          << Kind::Unexpected << "table full";
    QTest::newRow("anything else thrown") << fromThrown([] { throw 42; }) << Kind::Unexpected << "Unexpected failure";
}

void TestRunFailure::texts()
{
    QFETCH(RunFailure, failure);
    QFETCH(RunFailure::Kind, kind);
    QFETCH(QString, message);
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.message, message);
}

QTEST_APPLESS_MAIN(TestRunFailure)
#include "tst_runfailure.moc"
