#pragma once

#include <QString>

#include <optional>

// The stretch of its recording a COMTRADE test plays, as the channel dialog takes it: a start
// and an end in seconds from the recording's first sample, each typed with a point or a comma;
// an empty field is the recording's start or end. A text is taken whole as the number it spells
// or refused with the reason, never cut or rounded.
class PlayWindowEntry {
public:
    struct Result {
        std::optional<double> from;
        std::optional<double> to;
        QString problem; // empty when both were taken

        bool ok() const { return problem.isEmpty(); }
    };

    // duration: the recording's length where the configuration states it (its rates and sample
    // count); without it only the order and the sign are checked, and the run checks the rest.
    static Result read(const QString& from, const QString& to, std::optional<double> duration);
    // A bound as the field shows it: empty for none, the shortest text that reads back the same.
    static QString text(const std::optional<double>& seconds);
};
