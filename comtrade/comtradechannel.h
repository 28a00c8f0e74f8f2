#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The part every COMTRADE channel line has: its number, identifier, phase and circuit.
class ComtradeChannel : public QObject {
    Q_OBJECT
public:
    int index() const { return mIndex; }
    // The key by which a channel is chosen for an output and found again when a test runs.
    const QString& name() const { return mName; }
    // The name's bytes as written, for reading it in another code page.
    const QByteArray& nameBytes() const { return mNameBytes; }
    const QString& phase() const { return mPhase; }
    const QString& circuit() const { return mCircuit; }

protected:
    explicit ComtradeChannel(QObject* parent);

    qint32 mIndex = 0;
    QString mName;
    QByteArray mNameBytes;
    QString mPhase;
    QString mCircuit;
};
