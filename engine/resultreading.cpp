#include "engine/resultreading.h"

#include "comtrade/comtraderecording.h"
#include "engine/engine.h"

ResultContext processResultContext()
{
    ResultContext context;
    context.debounceSeconds = Engine::blockStateIgnoreTime();
    context.recordingStamp = [](const QByteArray& configFileName) {
        const QString config = QString::fromUtf8(configFileName);
        return RecordingStamp::ofFiles(config, ComtradeRecording::dataFilePath(config));
    };
    return context;
}
