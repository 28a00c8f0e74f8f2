#pragma once

#include "model/project.h"

#include <QString>

#include <vector>

// What a report concludes of a project as a whole: every test passed, which did not, or that
// the tests do not all have a verdict (no assessment, no results, a run that ended early).
struct ReportConclusion {
    enum class Overall { Passed, Failed, NotAssessed };

    Overall overall = Overall::NotAssessed;
    // Indices of the project's tests.
    std::vector<int> passed;
    std::vector<int> failed;
    std::vector<int> notAssessed;

    static ReportConclusion of(const Project& project);

    // "Все испытания пройдены (3 из 3).", or what failed and what has no verdict, with the count
    // passed: "Не пройдены: 2 «МТЗ: медленно». Без оценки: 3 «Запись КЗ». Пройдено 1 из 3.".
    QString text(const Project& project) const;
};
