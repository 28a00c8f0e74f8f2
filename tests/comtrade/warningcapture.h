/*
 * Replaces Qt's message handler for the lifetime of an object. The handler is a plain function, so
 * it finds the object through one static pointer; captures must therefore not overlap.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the warnings and critical messages logged while it lives, in order, and keeps them
// off the test's output.
class WarningCapture {
public:
    WarningCapture() { mPrevious = qInstallMessageHandler(&WarningCapture::handler); active() = this; }
    ~WarningCapture()
    {
        active() = nullptr;
        qInstallMessageHandler(mPrevious);
    }
    // A copy would put the previous handler back a second time and clear the shared pointer while
    // the other object still needs it.
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    const QStringList& warnings() const { return mWarnings; }
    const QStringList& criticals() const { return mCriticals; }
    // An empty string when nothing was warned.
    QString first() const { return mWarnings.value(0); }

private:
    static WarningCapture*& active()
    {
        static WarningCapture* capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Debug and info messages are dropped, neither kept nor passed on.
        if (type == QtWarningMsg)
            active()->mWarnings.append(text);
        else if (type == QtCriticalMsg)
            active()->mCriticals.append(text);
    }

    QtMessageHandler mPrevious = nullptr;
    QStringList mWarnings;
    QStringList mCriticals;
};
