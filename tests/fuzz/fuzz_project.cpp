// Opens fuzzed bytes the way the program opens a project file (envelope, JSON document, model)
// and checks that whatever loads saves and loads back to the same project.
//
// Seeds are envelopes under the key below, e.g.
//   relvex-cli project encode project.json --key 0x46555A5A50524A31 -o corpus/project.prj
#include "model/project.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr quint64 kFuzzKey = 0x46555A5A50524A31ULL;

// The cipher's warnings about foreign envelopes would bury the fuzzer's own output.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void requireStableRoundTrip(const Project& project, const ProjectCipher& cipher)
{
    // One save settles what the document cannot hold as loaded (a float beyond range becomes
    // infinite and is written as null); from then on a project must come back unchanged.
    Project once;
    Project twice;
    if (!ProjectFile::decode(ProjectFile::encode(project, cipher), cipher, once)
        || !ProjectFile::decode(ProjectFile::encode(once, cipher), cipher, twice) || !(once == twice))
        std::abort();
}

} // namespace

// The toolkit's JSON parser (5.15) leaks the replaced value when an object repeats a key that
// held an array or object; the toolkit is not instrumented, so its own leaks are not ours to
// report. Project code keeps everything in value types.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ProjectCipher cipher(kFuzzKey);
    static const QtMessageHandler previous = qInstallMessageHandler(dropMessages);
    Q_UNUSED(previous);

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // The bytes as an envelope, and as the text inside one, so that mutations also reach the
    // JSON reader directly rather than only through the scrambled body.
    for (const QByteArray& envelope : {input, cipher.encrypt(input)}) {
        Project project;
        if (ProjectFile::decode(envelope, cipher, project))
            requireStableRoundTrip(project, cipher);
    }
    return 0;
}
