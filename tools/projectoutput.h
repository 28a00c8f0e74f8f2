#pragma once

#include "model/project.h"

#include <QString>
#include <QStringList>

// The arguments of the commands that turn a project file into another file
// ("FILE.prj OUT [--key 0x...]") and the loading of that project.
namespace ProjectOutput {

struct Options {
    QString project;
    QString output;
    quint64 key = 0;
};

// An empty string when the arguments make a command, else what is wrong with them. `options`
// comes in with the build's key.
QString parse(const QStringList& args, Options& options);

// An empty string when the project was loaded, else the reason, naming the file.
QString load(const Options& options, Project& project);

// An empty string unless the output is the project file itself (through links too), which is
// then named: the command would destroy what it reads.
QString outputIsInput(const Options& options);

} // namespace ProjectOutput
