#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

// The single-file form of a recording (.cff): the configuration, information, header and data
// files one after the other, each opened by a line "--- file type: CFG ---" (INF, HDR,
// "DAT ASCII", "DAT BINARY: <byte count>").
namespace ComtradeCff {

enum class Section { None, Cfg, Inf, Hdr, Dat, Other };

struct Marker {
    Section section = Section::None;
    // The byte count of a binary data section; -1 where the line gives none.
    qint64 byteCount = -1;
};

// What a line opens; Section::None for a line that is no section marker.
Marker marker(const QByteArray& line);

// Where the data section of a single-file recording lies: from `offset` (the byte after its
// marker line) for `byteCount` bytes, -1 where the marker states none.
struct DataSection {
    qint64 offset = -1;
    qint64 byteCount = -1;
    // Why there is none: no data section, or a line too long to be a section's marker.
    QString problem;
};

// Reads the device from its current position up to the data section's marker.
DataSection locateData(QIODevice* device, int maxLineBytes);

} // namespace ComtradeCff
