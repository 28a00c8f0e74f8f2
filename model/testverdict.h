#pragma once

#include "model/project.h"

#include <QString>

// Decides what a whole test's results come to, for the tests list, the report and the command
// line: a step that failed fails the test; otherwise a run that ended early says so; a test
// passes when every assessed step passed; a test without an assessment only has results or not.
struct TestVerdict {
    enum class Summary {
        NoResults,   // "Нет"
        Results,     // "Есть": results, nothing assessed (or not every assessed step has a verdict)
        Interrupted, // "Прерван"
        Passed,      // "Пройден"
        Failed,      // "Не пройден"
    };

    Summary summary = Summary::NoResults;
    // Steps by their verdicts; notAssessed counts every step without one.
    int passed = 0;
    int failed = 0;
    int notAssessed = 0;

    static TestVerdict of(const Test& test);

    // The tests list's results cell: "Нет", "Есть", "Прерван", "Пройден", "Не пройден".
    QString text() const;
};
