#include "engine/resultreading.h"

#include "comtrade/comtraderecording.h"
#include "model/project.h"

#include <atomic>

namespace {

std::atomic<double> gResultDebounce{0.0};

} // namespace

void setResultDebounce(double seconds)
{
    gResultDebounce = seconds;
}

double resultDebounce()
{
    return gResultDebounce;
}

ResultContext processResultContext()
{
    ResultContext context;
    context.debounceSeconds = resultDebounce();
    context.recordingStamp = [](const QByteArray& configFileName) {
        const QString config = QString::fromUtf8(configFileName);
        return RecordingStamp::ofFiles(config, ComtradeRecording::dataFilePath(config));
    };
    return context;
}

void keepResultsReadHere(Project& project, std::optional<double> debounceSeconds)
{
    ResultContext here = processResultContext();
    if (debounceSeconds)
        here.debounceSeconds = *debounceSeconds;
    for (Test& test : project.tests) {
        const ResultBasis* read = test.knownBasis();
        ResultContext judged = here;
        if (!debounceSeconds && read)
            judged.debounceSeconds = read->debounceSeconds();
        ResultContext unknown = judged;
        unknown.known = false;
        test.stampAllResults(project.settings, unknown);
        test.keepResultsThatHold(project.settings, judged);
    }
}
