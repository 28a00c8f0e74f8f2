#pragma once

// Drives a dialog that the window runs modally: the script runs inside the dialog's own loop,
// as a user's clicks do.

#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls `open` (which runs the window's dialog of type D modally) and, once the dialog shows,
// runs `script` on it. A dialog the script leaves open is rejected, so that a failed check
// never leaves the test waiting in the dialog's loop. True when the dialog was shown.
template <typename D>
bool runModal(QWidget* window, const std::function<void()>& open, const std::function<void(D&)>& script)
{
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        D* dialog = window->findChild<D*>();
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        shown = true;
        script(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    open();
    poll.stop();
    return shown;
}
