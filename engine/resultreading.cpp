/*
 * Builds the context that results are compared with, and applies it to each test of a loaded
 * project.
 */
#include "engine/resultreading.h"

#include "comtrade/comtraderecording.h"
#include "model/project.h"

ResultContext resultContextReadWith(double debounceSeconds)
{
    ResultContext context;
    context.debounceSeconds = debounceSeconds;
    // The files are stamped when this is called, not when the context is made.
    context.recordingStamp = [](const QByteArray& configFileName) {
        const QString config = QString::fromUtf8(configFileName);
        return RecordingStamp::ofFiles(config, ComtradeRecording::dataFilePath(config));
    };
    return context;
}

void keepResultsReadHere(Project& project, std::optional<double> debounceSeconds)
{
    const ResultContext here = resultContextReadWith(debounceSeconds.value_or(0.0));
    for (Test& test : project.tests) {
        const ResultBasis* read = test.knownBasis();
        ResultContext judged = here;
        // The time is copied before the results are stamped below; with no known basis it stays 0.
        if (!debounceSeconds && read)
            judged.debounceSeconds = read->debounceSeconds();
        ResultContext unknown = judged;
        unknown.known = false;
        // Stamping goes first, so that results without a stated basis have one when they are
        // judged.
        test.stampAllResults(project.settings, unknown);
        test.keepResultsThatHold(project.settings, judged);
    }
}
