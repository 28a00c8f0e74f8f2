/*
 * Sorts the tests of a project by verdict into three index lists, draws one overall result from
 * them and words it as a short text. The lists hold positions and not copies, so text() must be
 * given the project that of() judged, with its tests neither moved nor removed in between.
 */
#include "report/reportconclusion.h"

#include "model/testverdict.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ReportConclusion", text);
}

QString testList(const Project& project, const std::vector<int>& tests)
{
    // Positions count from zero and the printed numbers from one: index 1 is shown as 2. The name
    // goes in last, so a "%1" inside it is not taken for a place to fill.
    QStringList names;
    for (int index : tests)
        names << tr("%1 «%2»").arg(index + 1).arg(QString::fromUtf8(project.tests[size_t(index)].name));
    return names.join(QStringLiteral("; "));
}

} // namespace

ReportConclusion ReportConclusion::of(const Project& project)
{
    ReportConclusion conclusion;
    for (size_t i = 0; i < project.tests.size(); ++i) {
        switch (TestVerdict::of(project.tests[i]).summary) {
        case TestVerdict::Summary::Passed: conclusion.passed.push_back(int(i)); break;
        case TestVerdict::Summary::Failed: conclusion.failed.push_back(int(i)); break;
        case TestVerdict::Summary::NoResults:
        case TestVerdict::Summary::Results:
        case TestVerdict::Summary::Interrupted: conclusion.notAssessed.push_back(int(i)); break;
        }
    }
    // A failure outranks a missing verdict: one failed and two unassessed tests give Failed. The
    // check for an empty passed list catches a project without tests, which would otherwise count
    // as Passed.
    if (!conclusion.failed.empty())
        conclusion.overall = Overall::Failed;
    else if (!conclusion.notAssessed.empty() || conclusion.passed.empty())
        conclusion.overall = Overall::NotAssessed;
    else
        conclusion.overall = Overall::Passed;
    return conclusion;
}

QString ReportConclusion::text(const Project& project) const
{
    const int total = int(project.tests.size());
    if (total == 0)
        return tr("Испытания не проводились: в проекте нет тестов.");
    if (overall == Overall::Passed)
        return tr("Все испытания пройдены (%1 из %2).").arg(passed.size()).arg(total);
    QStringList parts;
    if (!failed.empty())
        parts << tr("Не пройдены: %1.").arg(testList(project, failed));
    if (!notAssessed.empty())
        parts << tr("Без оценки: %1.")
                     .arg(testList(project, notAssessed));
    parts << tr("Пройдено %1 из %2.").arg(passed.size()).arg(total);
    return parts.join(QLatin1Char(' '));
}
