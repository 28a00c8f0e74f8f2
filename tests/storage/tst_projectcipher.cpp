/*
 * Checks the envelope that ProjectCipher makes of a text and what it accepts back. An envelope
 * starts with a version byte and a flags byte in the clear; the enciphered body holds a random
 * byte, an integrity field if the flags ask for one, and the payload. The tests either encrypt a
 * text and open the body with TestEnvelope, or build an envelope by hand, spoil it and pass it to
 * decrypt. Refusal shows as an empty result, so LogCapture adds what was logged where silence or a
 * warning matters.
 */
#include "storage/projectcipher.h"
#include "tests/storage/testenvelope.h"

#include <QSet>
#include <QtEndian>
#include <QtTest>

namespace {

// The bytes do not read the same backwards, which reversedKeyBytesAreRefused relies on: qbswap has
// to yield another key, 0xEFCDAB8967452301.
constexpr quint64 kKey = 0x0123456789ABCDEFULL;

QByteArray longJson()
{
    QByteArray text("{\n    \"tests\": [\n");
    for (int i = 0; i < 200; ++i)
        text += "        {\n            \"name\": \"Тест " + QByteArray::number(i) + "\",\n            \"signalManual\": []\n        },\n";
    return text + "    ]\n}\n";
}

void addStoredPlainAndCompressedRows()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("stored plain") << QByteArray("{\"name\": \"Проект\"}");
    QTest::newRow("stored compressed") << longJson();
}

// Collects what the code under test logs, so a test can tell "this warning" from "nothing".
class LogCapture {
public:
    // The handler that was in place is kept and put back by the destructor, so the capture lasts
    // as long as the object. The list is static: two captures alive together would share it.
    LogCapture() : mPrevious(qInstallMessageHandler(&LogCapture::handle)) { sMessages.clear(); }
    ~LogCapture() { qInstallMessageHandler(mPrevious); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const { return sMessages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Both arguments go in by one arg call, so a percent sign in the message is not taken for
        // a place marker.
        sMessages << QStringLiteral("%1:%2").arg(type == QtWarningMsg ? "warning" : "other", message);
    }
    static QStringList sMessages;
    QtMessageHandler mPrevious;
};

QStringList LogCapture::sMessages;

} // namespace

class TestProjectCipher : public QObject {
    Q_OBJECT

private slots:
    void shortTextIsStoredPlainWithIso3309Checksum();
    void longTextIsStoredCompressedAtLevel9();
    void readerAcceptsEveryFlagCombination_data();
    void readerAcceptsEveryFlagCombination();
    void integrityMismatchIsRefused_data();
    void integrityMismatchIsRefused();
    void everyChangedBodyByteIsRefused_data();
    void everyChangedBodyByteIsRefused();
    void reversedKeyBytesAreRefused_data();
    void reversedKeyBytesAreRefused();
    void refusedEnvelopes_data();
    void refusedEnvelopes();
    void withoutKeyNothingWorks();
    void encryptionsDifferThroughTheWholeBody();
    void inflatedPayloadMustMatchItsStatedLength_data();
    void inflatedPayloadMustMatchItsStatedLength();
    void textTooLongToBeOpenedAgainIsNotEncrypted();
};

void TestProjectCipher::shortTextIsStoredPlainWithIso3309Checksum()
{
    const ProjectCipher cipher(kKey);
    // The customary check input for CRC-16 variants; the ISO 3309 one yields 0x906E for it.
    const QByteArray digits("123456789");
    const QByteArray envelope = cipher.encrypt(digits);

    QCOMPARE(envelope.size(), 2 + 1 + 2 + digits.size());
    QCOMPARE(quint8(envelope[0]), quint8(3));
    QCOMPARE(quint8(envelope[1]), quint8(ProjectCipher::Checksum));
    const QByteArray body = TestEnvelope::body(kKey, envelope);
    QCOMPARE(qFromBigEndian<quint16>(body.constData() + 1), quint16(0x906E));
    QCOMPARE(body.mid(3), digits);
    QCOMPARE(cipher.decrypt(envelope), digits);
}

void TestProjectCipher::longTextIsStoredCompressedAtLevel9()
{
    const ProjectCipher cipher(kKey);
    const QByteArray text = longJson();
    const QByteArray envelope = cipher.encrypt(text);

    QCOMPARE(quint8(envelope[1]), quint8(ProjectCipher::Compressed | ProjectCipher::Checksum));
    const QByteArray body = TestEnvelope::body(kKey, envelope);
    const QByteArray payload = body.mid(3);
    // The payload includes the four-byte length that qCompress puts in front, and comparing whole
    // bytes pins level 9 too.
    QCOMPARE(payload, qCompress(text, 9));
    // The checksum covers the payload as stored, that is after compression, so it can be checked
    // before anything is inflated.
    QCOMPARE(qFromBigEndian<quint16>(body.constData() + 1),
             qChecksum(payload.constData(), uint(payload.size())));
    QCOMPARE(cipher.decrypt(envelope), text);
}

void TestProjectCipher::readerAcceptsEveryFlagCombination_data()
{
    QTest::addColumn<int>("flags");
    // Three bits give eight cases: 1 for compressed, 2 for a checksum, 4 for a digest. For
    // example, 5 is compressed with a digest.
    for (int flags = 0; flags < 8; ++flags)
        QTest::addRow("flags %d", flags) << flags;
}

void TestProjectCipher::readerAcceptsEveryFlagCombination()
{
    QFETCH(int, flags);
    const QByteArray text = longJson();
    const QByteArray payload = (flags & 1) ? qCompress(text, 9) : text;
    const QByteArray envelope = TestEnvelope::build(kKey, quint8(flags), payload);

    QCOMPARE(ProjectCipher(kKey).decrypt(envelope), text);
}

void TestProjectCipher::integrityMismatchIsRefused_data()
{
    QTest::addColumn<QByteArray>("envelope");

    const QByteArray text("{\"name\": \"x\"}");
    // The flags byte is not enciphered, so it can be exchanged after building while the body stays
    // as it was.
    const auto withFlags = [](QByteArray envelope, char flags) {
        envelope[1] = flags;
        return envelope;
    };
    char wrongCrc[2];
    qToBigEndian(quint16(qChecksum(text.constData(), uint(text.size())) ^ 1), wrongCrc);
    QByteArray wrongDigest = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
    wrongDigest[19] = char(wrongDigest[19] ^ 1);

    // With flags 0, build adds no integrity field, so the one made here leads the payload and
    // becomes the field once the flag is set.
    QTest::newRow("checksum") << withFlags(TestEnvelope::build(kKey, 0, QByteArray(wrongCrc, 2) + text), 2);
    QTest::newRow("digest") << withFlags(TestEnvelope::build(kKey, 0, wrongDigest + text), 4);
    // With both flags the field is a checksum, so a digest in its place does not pass.
    QTest::newRow("digest under both flags") << withFlags(TestEnvelope::build(kKey, 4, text), 6);
    QTest::newRow("checksum cut short") << TestEnvelope::build(kKey, 0, QByteArray(1, 'x')).replace(1, 1, "\x02");
    QTest::newRow("digest cut short") << withFlags(TestEnvelope::build(kKey, 0, QByteArray(19, 'x')), 4);
}

void TestProjectCipher::integrityMismatchIsRefused()
{
    QFETCH(QByteArray, envelope);
    const LogCapture log;
    QVERIFY(ProjectCipher(kKey).decrypt(envelope).isEmpty());
    QCOMPARE(log.messages(), QStringList());
}

void TestProjectCipher::everyChangedBodyByteIsRefused_data()
{
    addStoredPlainAndCompressedRows();
}

void TestProjectCipher::everyChangedBodyByteIsRefused()
{
    QFETCH(QByteArray, text);
    const ProjectCipher cipher(kKey);
    const QByteArray envelope = cipher.encrypt(text);
    QCOMPARE(cipher.decrypt(envelope), text);

    // Starts behind the version and flags bytes, so the random byte at index 2 is damaged as well.
    for (int i = 2; i < envelope.size(); ++i) {
        QByteArray damaged = envelope;
        // Flips one bit, moving on from byte to byte: bit 2 at index 2, bit 7 at index 7, bit 0 at
        // index 8.
        damaged[i] = char(damaged[i] ^ (1 << (i % 8)));
        if (!cipher.decrypt(damaged).isEmpty())
            QFAIL(qPrintable(QStringLiteral("a change of byte %1 was accepted").arg(i)));
    }
}

void TestProjectCipher::reversedKeyBytesAreRefused_data()
{
    addStoredPlainAndCompressedRows();
}

void TestProjectCipher::reversedKeyBytesAreRefused()
{
    QFETCH(QByteArray, text);
    const QByteArray envelope = ProjectCipher(kKey).encrypt(text);
    QCOMPARE(ProjectCipher(kKey).decrypt(envelope), text);
    QVERIFY(ProjectCipher(qbswap(kKey)).decrypt(envelope).isEmpty());
}

void TestProjectCipher::refusedEnvelopes_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    const QStringList foreign{QStringLiteral("warning:Invalid version or not a cyphertext.")};
    QByteArray otherVersion = TestEnvelope::build(kKey, 2, QByteArray("{}"));
    otherVersion[0] = 2;

    // Envelopes too short to hold their parts are refused silently; the warning is for a first
    // byte other than 3, such as the brace of plain JSON.
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("version only") << QByteArray("\x03", 1) << none;
    QTest::newRow("no body") << QByteArray("\x03\x02", 2) << none;
    QTest::newRow("three bytes, flags 2") << QByteArray("\x03\x02\x7F", 3) << none;
    QTest::newRow("other version") << otherVersion << foreign;
    QTest::newRow("plain JSON") << QByteArray("{\"name\": \"x\"}") << foreign;
}

void TestProjectCipher::refusedEnvelopes()
{
    QFETCH(QByteArray, envelope);
    QFETCH(QStringList, log);
    const LogCapture capture;
    QVERIFY(ProjectCipher(kKey).decrypt(envelope).isEmpty());
    QCOMPARE(capture.messages(), log);
}

void TestProjectCipher::withoutKeyNothingWorks()
{
    const ProjectCipher keyless;
    const QByteArray envelope = ProjectCipher(kKey).encrypt("{}");
    // Each ignoreMessage covers one message and fails the test if it does not come, so both calls
    // must warn.
    QTest::ignoreMessage(QtWarningMsg, "No key set.");
    QVERIFY(keyless.encrypt("{}").isEmpty());
    QTest::ignoreMessage(QtWarningMsg, "No key set.");
    QVERIFY(keyless.decrypt(envelope).isEmpty());
}

void TestProjectCipher::encryptionsDifferThroughTheWholeBody()
{
    const ProjectCipher cipher(kKey);
    const QByteArray text = longJson();
    QVector<QByteArray> envelopes;
    QSet<quint8> randomBytes;
    for (int i = 0; i < 16; ++i) {
        envelopes << cipher.encrypt(text);
        QCOMPARE(cipher.decrypt(envelopes.last()), text);
        randomBytes << quint8(TestEnvelope::body(kKey, envelopes.last())[0]);
    }
    // With evenly spread bytes, sixteen equal draws have a chance of 1 in 256^15, so this does not
    // fail by accident.
    QVERIFY(randomBytes.size() > 1);

    // The chaining carries a different random byte into every later byte of the body.
    for (const QByteArray& other : envelopes.mid(1)) {
        // Text and compression are the same each time, which leaves the random byte as the sole
        // difference: if two envelopes differ by 0x03 at index 2, they must differ by 0x03 at each
        // later index. Equal draws give 0 and identical bodies.
        const quint8 difference = quint8(envelopes[0][2] ^ other[2]);
        for (int i = 2; i < other.size(); ++i)
            QCOMPARE(quint8(envelopes[0][i] ^ other[i]), difference);
    }
}

void TestProjectCipher::inflatedPayloadMustMatchItsStatedLength_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray text = longJson();
    const quint32 size = quint32(text.size());
    const QByteArray zeros(1 << 20, '\0');
    QByteArray truncated = qCompress(text, 9);
    truncated.chop(10);
    QByteArray garbage = qCompress(text, 9);
    // Leaves the stated length alone and overwrites the zlib header, so inflating fails on the
    // stream itself.
    garbage.replace(4, 20, QByteArray(20, '\x55'));

    // An empty expected value stands for refusal, except in the row whose text is empty itself.
    QTest::newRow("exact") << TestEnvelope::compressed(text, size) << text;
    QTest::newRow("highly compressible") << TestEnvelope::compressed(zeros, quint32(zeros.size())) << zeros;
    QTest::newRow("empty") << TestEnvelope::compressed(QByteArray(), 0) << QByteArray();
    QTest::newRow("stated one less") << TestEnvelope::compressed(text, size - 1) << QByteArray();
    QTest::newRow("stated one more") << TestEnvelope::compressed(text, size + 1) << QByteArray();
    QTest::newRow("stated zero") << TestEnvelope::compressed(text, 0) << QByteArray();
    QTest::newRow("stated 4 GiB") << TestEnvelope::compressed(text, 0xFFFFFFFFu) << QByteArray();
    QTest::newRow("stated above the cap") << TestEnvelope::compressed(zeros, 256u * 1024 * 1024 + 1) << QByteArray();
    QTest::newRow("truncated stream") << truncated << QByteArray();
    QTest::newRow("not a stream") << garbage << QByteArray();
    // The size is given because the literal starts with a NUL; the bytes state a length of 16 with
    // no stream behind them.
    QTest::newRow("length only") << QByteArray("\0\0\0\x10", 4) << QByteArray();
    QTest::newRow("short of a length") << QByteArray("\0\x10", 2) << QByteArray();
}

void TestProjectCipher::inflatedPayloadMustMatchItsStatedLength()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    // build supplies a matching checksum, so a refusal comes from inflating and not from the
    // integrity check.
    const QByteArray envelope = TestEnvelope::build(kKey, ProjectCipher::Compressed | ProjectCipher::Checksum, payload);
    QCOMPARE(ProjectCipher(kKey).decrypt(envelope), expected);
}

void TestProjectCipher::textTooLongToBeOpenedAgainIsNotEncrypted()
{
    // Decryption inflates at most kMaxInflatedSize bytes, and the loader reads no longer file:
    // an envelope of more could be written but never opened.
    const QByteArray text(int(ProjectCipher::kMaxInflatedSize) + 1, ' ');
    // Spaces shrink to very little, so it is the length of the text that has to be refused, not
    // that of the envelope.
    QCOMPARE(ProjectCipher(kKey).encrypt(text), QByteArray());
}

QTEST_GUILESS_MAIN(TestProjectCipher)
#include "tst_projectcipher.moc"
