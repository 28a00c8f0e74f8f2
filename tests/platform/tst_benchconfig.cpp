// Reading the crate file: the default bench, a full file, and the refusals that name the key.

#include "platform/sim/benchconfig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace vmksim;

// Each test hands JSON to the parser and checks either the specs it fills in or the message it
// refuses with. The two refusals slots belong together: Qt calls refusals_data once for the table,
// then refusals once for each row.
class TestBenchConfig : public QObject {
    Q_OBJECT

private slots:
    void defaultBench();
    void fullCrateFile();
    void timeCharacteristics();
    void refusals_data();
    void refusals();
};

void TestBenchConfig::defaultBench()
{
    // The qualification is needed: inside this class the plain name finds the test slot itself,
    // not the function under test.
    const BenchSpec bench = vmksim::defaultBench();
    QCOMPARE(bench.crates.size(), size_t(1));
    const CrateSpec& crate = bench.crates[0];
    QCOMPARE(crate.modules.size(), size_t(2));
    // Slots count from 1 while the vector counts from 0, so index 0 holds slot 1 and index 1 holds
    // slot 2.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(crate.modules[i].slot, i + 1);
        QCOMPARE(crate.modules[i].type, uint16_t(0x2323));
        QCOMPARE(crate.modules[i].dacChannels, 8);
        // Only a lower bound is checked, so raising the default version does not break the test,
        // but dropping below 24 does.
        QVERIFY(crate.modules[i].version >= 24);
        QCOMPARE(crate.modules[i].bufferSeconds, 3.0);
    }
    QVERIFY(crate.modules[0].serial != crate.modules[1].serial);
    const DeviceSpec& device = crate.device;
    QCOMPARE(device.model, DeviceModel::Protection);
    QCOMPARE(device.idleLevel, 0);
    QVERIFY(device.bounce.empty());
    QCOMPARE(device.elements.size(), size_t(1));
    const ProtectionElement& e = device.elements[0];
    QCOMPARE(e.kind, ElementKind::Overcurrent);
    // The expected inputs go through signalIndex, so the test holds whatever numbers the signals
    // have, but it does fix their order.
    QCOMPARE(e.inputs, (std::vector<int>{signalIndex("IA"), signalIndex("IB"), signalIndex("IC")}));
    QCOMPARE(e.pickup, 0.45);
    QCOMPARE(e.operateDelayMs, 100.0);
    // The ratio is relative to the pickup: 0.95 × 0.45 puts the reset threshold at 0.4275.
    QCOMPARE(e.resetRatio, 0.95);
    QCOMPARE(e.resetDelayMs, 20.0);
}

// Many values here differ from the defaults (idle level 1 instead of 0, 4 channels instead of 8, a
// 1.5 s buffer instead of 3 s), so a key that was read but not stored would show. Keys left out on
// purpose check that defaults still apply next to explicit values.
void TestBenchConfig::fullCrateFile()
{
    BenchSpec bench;
    QString error;
    QVERIFY2(parseBench(R"({"crates": [
        {"serial": "A", "slotCount": 8, "faults": {"open": true},
         "device": {"model": "protection", "nominalFrequency": 60, "idleLevel": 1, "bounceMs": [0.5, 0.2],
                    "elements": [{"type": "undervoltage", "signals": ["UA", "UT"], "pickup": 0.2, "operateDelayMs": 40}]},
         "slots": [{"slot": 5, "dacChannels": 4, "version": 23, "name": "VMK70X", "bufferSeconds": 1.5,
                    "faults": {"open": "untilReset", "sendDelayMs": 90, "inputStallAfterWords": 1000}},
                   {"slot": 2, "type": "other", "typeId": 4660}]},
        {"serial": "B", "device": {"model": "pattern", "level": 1, "events": [{"ms": 250, "level": 0}]}}]})",
                        bench, error),
             qPrintable(error));
    QCOMPARE(bench.crates.size(), size_t(2));
    const CrateSpec& a = bench.crates[0];
    QVERIFY(a.openFails);
    QCOMPARE(a.slotCount, 8);
    QCOMPARE(a.device.nominalFrequency, 60.0);
    QCOMPARE(a.device.idleLevel, 1);
    QCOMPARE(a.device.bounce, (std::vector<double>{0.5, 0.2}));
    // The bounce list came from "bounceMs", so its entries are milliseconds. The flag tells them
    // apart from "bounceSamples", which fills in counts instead.
    QVERIFY(!a.device.bounceInSamples);
    QCOMPARE(a.device.elements[0].kind, ElementKind::Undervoltage);
    QCOMPARE(a.device.elements[0].inputs, (std::vector<int>{signalIndex("UA"), signalIndex("UT")}));
    // An undervoltage element releases as the voltage rises, so its ratio lies above 1: with a
    // pickup of 0.2 the reset threshold is 0.2 × 1.05 = 0.21.
    QCOMPARE(a.device.elements[0].resetRatio, 1.05); // the undervoltage default
    QCOMPARE(a.device.elements[0].resetDelayMs, 20.0);
    // Modules keep the order of the file and are not sorted by slot: index 0 is slot 5, index 1 is
    // slot 2.
    const ModuleSpec& m = a.modules[0];
    QCOMPARE(m.slot, 5);
    QCOMPARE(m.dacChannels, 4);
    QCOMPARE(m.version, uint16_t(23));
    QCOMPARE(m.name, std::string("VMK70X"));
    QCOMPARE(m.serial, std::string("A-S5")); // made up from the crate and slot when absent
    QCOMPARE(m.faults.open, OpenFault::UntilReset);
    QCOMPARE(m.faults.sendDelayMs, 90);
    QCOMPARE(m.faults.inputStallAfterWords, int64_t(1000));
    // Setting some faults must leave the others off; -1 is what this one holds when the file does
    // not give it.
    QCOMPARE(m.faults.sendFailAfter, -1);
    QCOMPARE(a.modules[1].type, uint16_t(4660));
    const CrateSpec& b = bench.crates[1];
    // A crate without a "slots" key has no modules at all. It does not fall back to the two
    // modules of the default bench.
    QVERIFY(b.modules.empty());
    QCOMPARE(b.device.model, DeviceModel::Pattern);
    QCOMPARE(b.device.level, 1);
    QCOMPARE(b.device.pattern.size(), size_t(1));
    QCOMPARE(b.device.pattern[0].at, 250.0);
    QVERIFY(!b.device.pattern[0].inSamples);
}

// The four elements cover the ways to give a time: a curve with its multiplier, a curve alone, a
// definite delay, and nothing. An element's curve is empty exactly when it is timed by a delay, so
// code using these specs can tell the two apart by the optional.
void TestBenchConfig::timeCharacteristics()
{
    BenchSpec bench;
    QString error;
    QVERIFY2(parseBench(R"({"crates": [{"serial": "A", "device": {"elements": [
        {"type": "overcurrent", "signals": ["IA"], "pickup": 0.45, "curve": "ieee-very-inverse", "tms": 2.5},
        {"type": "overcurrent", "signals": ["I0"], "curve": "iec-long-time-inverse"},
        {"type": "overvoltage", "signals": ["UA", "UB", "UC"], "pickup": 0.6, "operateDelayMs": 500},
        {"type": "overcurrent", "signals": ["IB"]}]}}]})",
                        bench, error),
             qPrintable(error));
    const std::vector<ProtectionElement>& e = bench.crates[0].device.elements;
    QCOMPARE(e.size(), size_t(4));
    QCOMPARE(e[0].curve, std::optional<InverseCurve>(InverseCurve::IeeeVery));
    QCOMPARE(e[0].tms, 2.5);
    QCOMPARE(e[1].curve, std::optional<InverseCurve>(InverseCurve::IecLongTime));
    QCOMPARE(e[1].tms, 1.0); // the curve as the standard tabulates it
    QCOMPARE(e[2].kind, ElementKind::Overvoltage);
    QCOMPARE(e[2].resetRatio, 0.95);
    QCOMPARE(e[2].operateDelayMs, 500.0);
    QVERIFY(!e[2].curve);
    QVERIFY(!e[3].curve); // definite time, as every element was before curves
    QCOMPARE(e[3].operateDelayMs, 100.0);

    // These names are part of the file format, and the reference table in standardcurves.h uses
    // the same ones. A fresh DeviceSpec for each name keeps one parse from leaning on the one
    // before.
    for (const char* name : {"iec-normal-inverse", "iec-very-inverse", "iec-extremely-inverse", "iec-long-time-inverse",
                             "ieee-moderately-inverse", "ieee-very-inverse", "ieee-extremely-inverse"}) {
        DeviceSpec device;
        QVERIFY2(parseDevice(QJsonObject{{"elements", QJsonArray{QJsonObject{
                                 {"type", "overcurrent"}, {"signals", QJsonArray{"IA"}}, {"curve", name}}}}},
                             device, error),
                 qPrintable(error));
    }
    // A request made in C++ may carry what no JSON text can: an infinite multiplier.
    DeviceSpec infinite;
    // Infinity is greater than 0, so a check for a positive value alone would let it through; the
    // refusal has to come from a test for finiteness.
    QVERIFY(!parseDevice(QJsonObject{{"elements", QJsonArray{QJsonObject{{"type", "overcurrent"},
                                                                        {"signals", QJsonArray{"IA"}},
                                                                        {"curve", "iec-normal-inverse"},
                                                                        {"tms", qInf()}}}}},
                         infinite, error));
    QVERIFY2(error.contains("\"tms\" must be a finite number above 0"), qPrintable(error));
}

// Each row pairs a complete crate file with a piece of text that the message must contain. Key
// names are expected with their quotes, so a message that merely uses the word in passing does not
// match. Apart from the fault under test a row should be valid, or it may be refused for another
// reason.
void TestBenchConfig::refusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("not JSON") << QByteArray("{crates") << "not a JSON object";
    QTest::newRow("unknown top key") << QByteArray(R"({"crate": []})") << "\"crate\"";
    QTest::newRow("serial missing") << QByteArray(R"({"crates": [{}]})") << "\"serial\" is missing";
    QTest::newRow("serial too long") << QByteArray(R"({"crates": [{"serial": "12345678901234567"}]})") << "\"serial\"";
    QTest::newRow("same serial twice") << QByteArray(R"({"crates": [{"serial": "A"}, {"serial": "A"}]})") << "used twice";
    QTest::newRow("slot twice") << QByteArray(R"({"crates": [{"serial": "A", "slots": [{"slot": 1}, {"slot": 1}]}]})")
                                << "used twice";
    // Slot 5 is a fine number in itself, as the 8-slot crate in fullCrateFile shows; it is the
    // slotCount of 4 that rules it out here.
    QTest::newRow("slot beyond the crate")
        << QByteArray(R"({"crates": [{"serial": "A", "slotCount": 4, "slots": [{"slot": 5}]}]})") << "beyond";
    QTest::newRow("slot 0") << QByteArray(R"({"crates": [{"serial": "A", "slots": [{"slot": 0}]}]})") << "\"slot\"";
    QTest::newRow("17 channels") << QByteArray(R"({"crates": [{"serial": "A", "slots": [{"slot": 1, "dacChannels": 17}]}]})")
                                 << "\"dacChannels\"";
    // A fraction must be refused and not cut down to 2, which would quietly give another module
    // than the one asked for.
    QTest::newRow("fractional channels")
        << QByteArray(R"({"crates": [{"serial": "A", "slots": [{"slot": 1, "dacChannels": 2.5}]}]})") << "\"dacChannels\"";
    QTest::newRow("unknown fault") << QByteArray(R"({"crates": [{"serial": "A", "slots": [{"slot": 1, "faults": {"drop": 1}}]}]})")
                                   << "\"drop\"";
    QTest::newRow("bad open fault")
        << QByteArray(R"({"crates": [{"serial": "A", "slots": [{"slot": 1, "faults": {"open": "sometimes"}}]}]})") << "\"open\"";
    QTest::newRow("unknown signal")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"elements": [{"type": "overcurrent", "signals": ["IX"]}]}}]})")
        << "\"IX\"";
    QTest::newRow("no signals")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"elements": [{"type": "overcurrent"}]}}]})") << "\"signals\"";
    QTest::newRow("negative delay")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"elements": [{"type": "overcurrent", "signals": ["IA"],
            "operateDelayMs": -1}]}}]})")
        << "delays";
    // 1e20 ms made a sample count beyond 64 bits, which wrapped to a trip after 3.4 ms.
    QTest::newRow("operate delay beyond samples")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"elements": [{"type": "overcurrent", "signals": ["IA"],
            "operateDelayMs": 1e20}]}}]})")
        << "crates[0].device: device.elements[0]: \"operateDelayMs\" must be from 0 to 46875000000000 ms";
    // One millisecond past the limit. The number is below 2^53, so a double still holds it exactly
    // and the comparison is not blurred by rounding. At 48 samples per ms the limit itself comes
    // to 2.25e15 samples, well inside 64 bits.
    QTest::newRow("reset delay just beyond samples")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"elements": [{"type": "overcurrent", "signals": ["IA"],
            "resetDelayMs": 46875000000001}]}}]})")
        << "\"resetDelayMs\"";
    QTest::newRow("event time beyond samples")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"model": "pattern", "events": [{"ms": 1e20, "level": 1}]}}]})")
        << "device.events[0]: \"ms\" must be from 0";
    // The first entry is valid, so the refusal shows that the check goes past the start of the
    // list.
    QTest::newRow("bounce beyond samples")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"bounceMs": [1, 1e20]}}]})") << "\"bounceMs\"";
    QTest::newRow("event with both times")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"model": "pattern", "events": [{"ms": 1, "sample": 2, "level": 1}]}}]})")
        << "either";
    QTest::newRow("level 2") << QByteArray(R"({"crates": [{"serial": "A", "device": {"model": "fixed", "level": 2}}]})")
                             << "\"level\"";
    // Bounce times in samples are counts and must be whole, whereas the same list in milliseconds
    // may hold fractions such as 0.5.
    QTest::newRow("fractional bounce samples")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"bounceSamples": [1.5]}}]})") << "bounce";
    QTest::newRow("zero nominal frequency")
        << QByteArray(R"({"crates": [{"serial": "A", "device": {"nominalFrequency": 0}}]})") << "\"nominalFrequency\"";
    // Builds a crate file with one overcurrent, undervoltage or other element on IA. The keys are
    // spliced in after "signals", so they need neither a leading nor a trailing comma, and they
    // must include "type" unless its absence is the point of the row.
    const auto element = [](const char* keys) {
        return QByteArray(R"({"crates": [{"serial": "A", "device": {"elements": [{"signals": ["IA"], )") + keys + "}]}}]}";
    };
    QTest::newRow("unknown curve") << element(R"("type": "overcurrent", "curve": "iec-inverse")")
                                   << "device.elements[0]: \"curve\" must be one of \"iec-normal-inverse\"";
    QTest::newRow("curve not a name") << element(R"("type": "overcurrent", "curve": 1)") << "\"curve\" must be one of";
    QTest::newRow("curve on undervoltage") << element(R"("type": "undervoltage", "curve": "iec-normal-inverse")")
                                           << "\"curve\" is taken by overcurrent elements only";
    QTest::newRow("curve on overvoltage") << element(R"("type": "overvoltage", "curve": "iec-normal-inverse")")
                                          << "\"curve\" is taken by overcurrent elements only";
    // A curve and a definite delay would both set the operate time, so giving the two together is
    // refused instead of letting one win.
    QTest::newRow("curve with a definite time")
        << element(R"("type": "overcurrent", "curve": "iec-very-inverse", "operateDelayMs": 100)") << "\"operateDelayMs\"";
    // The multiplier only scales a curve; without one it would have no effect, so it is refused
    // instead of ignored.
    QTest::newRow("tms without a curve") << element(R"("type": "overcurrent", "tms": 0.5)") << "\"tms\"";
    // The operate time is proportional to the multiplier, so 0 would make the element trip with no
    // delay at any current.
    QTest::newRow("tms 0") << element(R"("type": "overcurrent", "curve": "iec-very-inverse", "tms": 0)")
                           << "\"tms\" must be a finite number above 0";
    QTest::newRow("negative tms") << element(R"("type": "overcurrent", "curve": "iec-very-inverse", "tms": -0.1)") << "\"tms\"";
    QTest::newRow("tms as text") << element(R"("type": "overcurrent", "curve": "iec-very-inverse", "tms": "0.1")")
                                 << "\"tms\" must be a number";
    // The type itself is not what is looked for: the message has to list the accepted types, and
    // "overvoltage" must be among them.
    QTest::newRow("unknown element type") << element(R"("type": "overfrequency")") << "\"overvoltage\"";
}

void TestBenchConfig::refusals()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, mentions);
    BenchSpec bench;
    QString error;
    QVERIFY(!parseBench(json, bench, error));
    // Being refused is not enough. This second check catches a file turned down for a reason other
    // than the one its row is about.
    QVERIFY2(error.contains(mentions), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestBenchConfig)
#include "tst_benchconfig.moc"
