// The values writer's numbers: the texts QString::number(value, 'g', shortest) gives, written
// without it. Rows by hand on both sides of each switch between the forms, then a sweep of every
// kind of double against QString::number itself, the writer the files were made with so far.

#include "comtrade/shortestnumber.h"

#include <QLocale>
#include <QtTest>

#include <cstring>
#include <limits>
#include <random>

namespace {

QByteArray written(double value)
{
    char text[shortestnumber::kMaxChars];
    return QByteArray(text, int(shortestnumber::write(text, value) - text));
}

} // namespace

class TestShortestNumber : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void sameAsQtForEveryKindOfDouble();
};

void TestShortestNumber::texts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("integer") << -1234.0 << QByteArray("-1234");
    QTest::newRow("fraction") << 0.1 << QByteArray("0.1");
    QTest::newRow("a sum that is no short decimal") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
    QTest::newRow("1e-4, decimal") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("1e-5, exponent") << 0.00001 << QByteArray("1e-05");
    QTest::newRow("below 1e-4 with digits") << 0.000012345 << QByteArray("1.2345e-05");
    QTest::newRow("100000, decimal") << 100000.0 << QByteArray("100000");
    QTest::newRow("1e6, exponent") << 1e6 << QByteArray("1e+06");
    QTest::newRow("4200000, decimal") << 4200000.0 << QByteArray("4200000");
    QTest::newRow("42000000, exponent") << 42000000.0 << QByteArray("4.2e+07");
    QTest::newRow("17 digits") << 12345678901234567.0 << QByteArray("12345678901234568");
    QTest::newRow("three-digit exponent") << 1.5e300 << QByteArray("1.5e+300");
    QTest::newRow("smallest subnormal") << 5e-324 << QByteArray("5e-324");
    QTest::newRow("largest") << std::numeric_limits<double>::max() << QByteArray("1.7976931348623157e+308");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QByteArray("inf");
    QTest::newRow("minus infinite") << -std::numeric_limits<double>::infinity() << QByteArray("-inf");
}

void TestShortestNumber::texts()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(written(value), text);
    QCOMPARE(written(value), QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1());
}

void TestShortestNumber::sameAsQtForEveryKindOfDouble()
{
    std::mt19937_64 random(37);
    int compared = 0;
    const auto check = [&](double value) {
        const QByteArray qt = QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
        if (written(value) != qt)
            QFAIL(qPrintable(QStringLiteral("%1: %2, not %3").arg(value, 0, 'g', 17).arg(QString::fromLatin1(written(value)), QString::fromLatin1(qt))));
        ++compared;
    };
    for (int i = 0; i < 200000; ++i) {
        // Any bit pattern: every exponent, subnormals included.
        const uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (!std::isnan(any))
            check(any);
        // A recorder's samples: 16-bit integers times a multiplier, plus an offset.
        check(double(int(random() % 65536) - 32768) * 0.0123456 + 0.5);
        // Whole numbers of up to ten digits at every power of ten, where the forms switch.
        check(double(random() % 2000000000) * std::pow(10.0, int(random() % 40) - 20));
    }
    QVERIFY(compared > 500000);
}

QTEST_GUILESS_MAIN(TestShortestNumber)
#include "tst_shortestnumber.moc"
