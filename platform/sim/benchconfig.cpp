/*
 * Turns a JSON crate file into the specifications of a simulated bench, and supplies a default
 * bench and device for use without one. Parsing descends from bench to crate, then to device and
 * modules, and on to elements, events and faults. Each level refuses unknown keys and passes a
 * path such as "crates[0].slots[1]" down, so that an error message names the place. The readers
 * leave a value untouched when its key is absent, so defaults have to be in place before they are
 * called. The first problem ends the parse with false and a message in error, and the output may
 * then be partly filled.
 */
#include "platform/sim/benchconfig.h"

#include "platform/common/dacword.h"
#include "platform/sim/simsignals.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace vmksim {

namespace {

// Catches misspelt keys, which would otherwise silently leave a default in force. A JSON value
// that is not an object reaches this as an empty object and passes, so keys that must be present
// are checked by the callers. A new key has to be added to the caller's list as well as read.
bool checkKeys(const QJsonObject& object, const QStringList& known, const QString& where, QString& error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            error = QStringLiteral("%1: unknown key \"%2\"").arg(where, it.key());
            return false;
        }
    }
    return true;
}

// An absent key is a success that keeps the value in out. A key present with null is not absent
// and is refused as not a number.
bool readNumber(const QJsonObject& object, const char* key, double& out, const QString& where, QString& error)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isDouble()) {
        error = QStringLiteral("%1: \"%2\" must be a number").arg(where, QLatin1String(key));
        return false;
    }
    out = v.toDouble();
    return true;
}

// Reads through a double, the form in which the value arrives, and narrows to T only after the
// range check. The round trip through int64_t finds fractions: 2.5 becomes 2, which differs from
// 2.5, and is refused. With the key absent, the default already in out goes through the same
// checks.
template <typename T>
bool readInt(const QJsonObject& object, const char* key, T& out, double min, double max, const QString& where,
             QString& error)
{
    double value = static_cast<double>(out);
    if (!readNumber(object, key, value, where, error))
        return false;
    if (value != static_cast<double>(static_cast<int64_t>(value)) || value < min || value > max) {
        error = QStringLiteral("%1: \"%2\" must be a whole number from %3 to %4")
                    .arg(where, QLatin1String(key)).arg(min).arg(max);
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

// A time in milliseconds the device counts in samples: at the fastest output rate a module
// makes it must stay within the sample counts a file gives exactly (the "sample" keys' bound).
constexpr double kMaxSampleCount = 9e15;
// Samples divided by samples per second give seconds; the factor 1000 makes them milliseconds.
constexpr double kMaxDelayMs = kMaxSampleCount / (vmk70::kModuleClockHz / vmk70::kMinDivider) * 1000.0;

// The value is stored before its range is checked, so after false out may hold the refused number.
bool readDelayMs(const QJsonObject& object, const char* key, double& out, const QString& where, QString& error)
{
    if (!readNumber(object, key, out, where, error))
        return false;
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well.
    if (!(out >= 0.0 && out <= kMaxDelayMs)) {
        error = QStringLiteral("%1: \"%2\" must be from 0 to %3 ms: longer delays and times do not fit in samples at %4 Hz")
                    .arg(where, QLatin1String(key))
                    .arg(kMaxDelayMs, 0, 'f', 0)
                    .arg(vmk70::kModuleClockHz / vmk70::kMinDivider, 0, 'f', 0);
        return false;
    }
    return true;
}

// Takes JSON true and false only; 0 and 1 are refused instead of being converted.
bool readBool(const QJsonObject& object, const char* key, bool& out, const QString& where, QString& error)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isBool()) {
        error = QStringLiteral("%1: \"%2\" must be true or false").arg(where, QLatin1String(key));
        return false;
    }
    out = v.toBool();
    return true;
}

bool readSerial(const QJsonObject& object, std::string& out, const QString& where, QString& error)
{
    const QJsonValue v = object.value(QLatin1String("serial"));
    if (v.isUndefined())
        return true;
    // The limit counts UTF-8 bytes, not characters, so a letter such as "ü" uses two of the 16. A
    // value that is not a string converts to an empty text and fails the test below.
    const QByteArray text = v.toString().toUtf8();
    if (!v.isString() || text.isEmpty() || text.size() > 16) {
        error = QStringLiteral("%1: \"serial\" must be a text of 1 to 16 bytes").arg(where);
        return false;
    }
    out = text.toStdString();
    return true;
}

// Chooses between a definite operate time and an inverse-time curve. Needs e.kind to be set
// already, so parseElement calls it after reading the type.
bool parseCurve(const QJsonObject& object, ProtectionElement& e, const QString& where, QString& error)
{
    if (!object.contains("curve")) {
        // Without a curve "tms" would have no effect, so it is refused rather than ignored.
        if (object.contains("tms")) {
            error = QStringLiteral("%1: \"tms\" multiplies an inverse-time curve: give \"curve\" with it").arg(where);
            return false;
        }
        return true;
    }
    if (e.kind != ElementKind::Overcurrent) {
        error = QStringLiteral("%1: \"curve\" is taken by overcurrent elements only").arg(where);
        return false;
    }
    // Set before the check; an unknown name leaves e.curve testing false, which the next line
    // turns into an error listing the accepted names.
    e.curve = inverseCurveNamed(object.value("curve").toString());
    if (!object.value("curve").isString() || !e.curve) {
        error = QStringLiteral("%1: \"curve\" must be one of %2").arg(where, inverseCurveNames());
        return false;
    }
    // Tests for the key and not for its value, so even "operateDelayMs": 0 conflicts with a curve.
    if (object.contains("operateDelayMs")) {
        error = QStringLiteral("%1: \"operateDelayMs\" is a definite time; an element with \"curve\" takes its time from "
                               "the curve and \"tms\"")
                    .arg(where);
        return false;
    }
    if (!readNumber(object, "tms", e.tms, where, error))
        return false;
    if (!(e.tms > 0.0 && std::isfinite(e.tms))) {
        error = QStringLiteral("%1: \"tms\" must be a finite number above 0").arg(where);
        return false;
    }
    return true;
}

// Fills one protection element. The type comes first because it decides both the default reset
// ratio and whether a curve is allowed.
bool parseElement(const QJsonObject& object, ProtectionElement& e, const QString& where, QString& error)
{
    if (!checkKeys(object, {"type", "signals", "pickup", "operateDelayMs", "curve", "tms", "resetRatio", "resetDelayMs"},
                   where, error))
        return false;
    const QString type = object.value("type").toString();
    if (type == QLatin1String("overcurrent")) {
        e.kind = ElementKind::Overcurrent;
        // A default by type, set before "resetRatio" is read below so that a value in the file
        // replaces it. The two over-elements start below 1 and the undervoltage element above 1.
        e.resetRatio = 0.95;
    } else if (type == QLatin1String("overvoltage")) {
        e.kind = ElementKind::Overvoltage;
        e.resetRatio = 0.95;
    } else if (type == QLatin1String("undervoltage")) {
        e.kind = ElementKind::Undervoltage;
        e.resetRatio = 1.05;
    } else {
        error = QStringLiteral("%1: \"type\" must be \"overcurrent\", \"overvoltage\" or \"undervoltage\"").arg(where);
        return false;
    }
    // A missing key, a value that is not an array and an empty array all end up as an empty list
    // and give the same error.
    const QJsonArray signalNames = object.value("signals").toArray();
    if (signalNames.isEmpty()) {
        error = QStringLiteral("%1: \"signals\" must list signal names (\"IA\" ... \"UT\")").arg(where);
        return false;
    }
    e.inputs.clear();
    for (const QJsonValue& v : signalNames) {
        // Signals are stored as positions in kSimSignals, not as names. A name listed twice is
        // stored twice.
        const int index = signalIndex(v.toString());
        if (index < 0) {
            error = QStringLiteral("%1: unknown signal \"%2\"").arg(where, v.toString());
            return false;
        }
        e.inputs.push_back(index);
    }
    if (!readNumber(object, "pickup", e.pickup, where, error) || !readDelayMs(object, "operateDelayMs", e.operateDelayMs, where, error)
        || !readNumber(object, "resetRatio", e.resetRatio, where, error) || !readDelayMs(object, "resetDelayMs", e.resetDelayMs, where, error))
        return false;
    if (!parseCurve(object, e, where, error))
        return false;
    // The last check, after the defaults and the file's values have been merged. The negated
    // comparisons also refuse NaN.
    if (!(e.pickup > 0.0) || !(e.operateDelayMs >= 0.0) || !(e.resetDelayMs >= 0.0) || !(e.resetRatio > 0.0)) {
        error = QStringLiteral("%1: pickup and reset ratio must be above 0, delays not below 0").arg(where);
        return false;
    }
    return true;
}

// Fills one module from its entry in "slots". Only the slot is compulsory; a missing serial is
// left for parseCrate to derive, since it depends on the crate.
bool parseModule(const QJsonObject& object, ModuleSpec& m, const QString& where, QString& error)
{
    if (!checkKeys(object,
                   {"slot", "type", "typeId", "name", "serial", "version", "dacChannels", "bufferSeconds",
                    "inputBufferWords", "faults"},
                   where, error))
        return false;
    if (!object.contains("slot")) {
        error = QStringLiteral("%1: \"slot\" is missing").arg(where);
        return false;
    }
    if (!readInt(object, "slot", m.slot, 1, 16, where, error))
        return false;
    const QString type = object.value("type").toString(QStringLiteral("vmk70"));
    if (type == QLatin1String("vmk70")) {
        m.type = 0x2323;
    } else if (type == QLatin1String("other")) {
        // The type number used when "typeId" is absent; readInt then keeps it.
        m.type = 0x0101;
        if (!readInt(object, "typeId", m.type, 1, 0xFFFF, where, error))
            return false;
    } else {
        error = QStringLiteral("%1: \"type\" must be \"vmk70\" or \"other\"").arg(where);
        return false;
    }
    if (object.contains("name")) {
        const QByteArray name = object.value("name").toString().toUtf8();
        // As with serials, the length is counted in UTF-8 bytes, and a value that is not a string
        // arrives empty and is refused.
        if (name.isEmpty() || name.size() > 8) {
            error = QStringLiteral("%1: \"name\" must be a text of 1 to 8 bytes").arg(where);
            return false;
        }
        m.name = name.toStdString();
    }
    // The chain stops at the first failure, so error describes that one and the later keys stay
    // unread.
    if (!readSerial(object, m.serial, where, error) || !readInt(object, "version", m.version, 0, 0xFFFF, where, error)
        || !readInt(object, "dacChannels", m.dacChannels, 1, 16, where, error)
        || !readNumber(object, "bufferSeconds", m.bufferSeconds, where, error)
        || !readInt(object, "inputBufferWords", m.inputBufferWords, 1, 1 << 24, where, error))
        return false;
    if (!(m.bufferSeconds > 0.0) || m.bufferSeconds > 3600.0) {
        error = QStringLiteral("%1: \"bufferSeconds\" must be above 0 and at most 3600").arg(where);
        return false;
    }
    if (object.contains("faults")) {
        if (!parseModuleFaults(object.value("faults").toObject(), m.faults, error)) {
            // parseModuleFaults starts its messages with "faults" and does not know the module, so
            // the path is put in front: "crates[0].slots[1]: faults: ...".
            error = where + QStringLiteral(": ") + error;
            return false;
        }
    }
    return true;
}

// Fills one crate and then its modules. The serial and slot count are read before the slots,
// because the modules are checked against the count and may take their serial from the crate's.
bool parseCrate(const QJsonObject& object, CrateSpec& c, int index, QString& error)
{
    const QString where = QStringLiteral("crates[%1]").arg(index);
    if (!checkKeys(object, {"serial", "slotCount", "faults", "device", "slots"}, where, error))
        return false;
    if (!object.contains("serial")) {
        error = QStringLiteral("%1: \"serial\" is missing").arg(where);
        return false;
    }
    if (!readSerial(object, c.serial, where, error) || !readInt(object, "slotCount", c.slotCount, 1, 16, where, error))
        return false;
    // Without "faults" this is an empty object, which passes both checks and leaves openFails at
    // its default.
    const QJsonObject faults = object.value("faults").toObject();
    if (!checkKeys(faults, {"open"}, where + QStringLiteral(".faults"), error)
        || !readBool(faults, "open", c.openFails, where + QStringLiteral(".faults"), error))
        return false;
    // The default device stands only when "device" is absent. parseDevice starts from a fresh
    // DeviceSpec, so a device in the file replaces it whole: one that lists no elements does not
    // inherit the default overcurrent element.
    c.device = defaultDevice();
    if (object.contains("device") && !parseDevice(object.value("device").toObject(), c.device, error)) {
        error = where + QStringLiteral(".device: ") + error;
        return false;
    }
    // Belongs to this crate alone, so the same slot number may appear in different crates.
    QSet<int> usedSlots;
    const QJsonArray slotList = object.value("slots").toArray();
    for (int i = 0; i < slotList.size(); ++i) {
        ModuleSpec m;
        const QString moduleWhere = QStringLiteral("%1.slots[%2]").arg(where).arg(i);
        if (!parseModule(slotList.at(i).toObject(), m, moduleWhere, error))
            return false;
        // readInt has already held the slot to 1 to 16; this applies the crate's own count. With
        // "slotCount": 4, slot 5 is refused here.
        if (m.slot > c.slotCount || usedSlots.contains(m.slot)) {
            error = QStringLiteral("%1: slot %2 is beyond the crate or used twice").arg(moduleWhere).arg(m.slot);
            return false;
        }
        usedSlots.insert(m.slot);
        // Crate "SIM-CRATE-01" with slot 3 gives "SIM-CRATE--S3". Cutting the crate's serial to 10
        // bytes keeps the result to at most 14, within the 16 that readSerial allows.
        if (m.serial.empty())
            m.serial = c.serial.substr(0, 10) + "-S" + std::to_string(m.slot);
        c.modules.push_back(m);
    }
    return true;
}

} // namespace

// Compares names exactly, including upper and lower case, and returns -1 for an unknown one. The
// result is a position in kSimSignals, so reordering that table changes what a stored index refers
// to.
int signalIndex(const QString& name)
{
    for (size_t i = 0; i < kSimSignals.size(); ++i) {
        if (name == QLatin1String(kSimSignals[i].name))
            return static_cast<int>(i);
    }
    return -1;
}

// One overcurrent element on the three signals IA, IB and IC. These names have to stay in
// kSimSignals: the indexes are stored here without a test for -1.
DeviceSpec defaultDevice()
{
    DeviceSpec d;
    ProtectionElement overcurrent;
    overcurrent.kind = ElementKind::Overcurrent;
    overcurrent.inputs = {signalIndex("IA"), signalIndex("IB"), signalIndex("IC")};
    overcurrent.pickup = 0.45;
    overcurrent.operateDelayMs = 100.0;
    overcurrent.resetRatio = 0.95;
    overcurrent.resetDelayMs = 20.0;
    d.elements.push_back(overcurrent);
    return d;
}

// Built directly and not through the parser, so the rules parseCrate enforces must be kept by
// hand: different slots within the crate's count and serials of at most 16 bytes. The fixed "0" in
// the module serials suits single-digit slots.
BenchSpec defaultBench()
{
    CrateSpec crate;
    crate.serial = "SIM-CRATE-01";
    for (int slot = 1; slot <= 2; ++slot) {
        ModuleSpec m;
        m.slot = slot;
        m.serial = "SIM-VMK70-0" + std::to_string(slot);
        crate.modules.push_back(m);
    }
    crate.device = defaultDevice();
    BenchSpec bench;
    bench.crates.push_back(crate);
    return bench;
}

bool parseModuleFaults(const QJsonObject& object, ModuleFaults& f, QString& error)
{
    const QString where = QStringLiteral("faults");
    if (!checkKeys(object, {"open", "configure", "startRequest", "slaveReady", "start", "waitDone", "inputStallAfterWords",
                            "sendDelayMs", "sendFailAfter", "dropAfterSends"},
                   where, error))
        return false;
    // Starts from the defaults, so a fault set earlier and not named in this object is cleared,
    // not kept.
    f = ModuleFaults();
    const QString open = object.value("open").toString(QStringLiteral("none"));
    if (open == QLatin1String("none"))
        f.open = OpenFault::None;
    else if (open == QLatin1String("untilReset"))
        f.open = OpenFault::UntilReset;
    else if (open == QLatin1String("always"))
        f.open = OpenFault::Always;
    else {
        error = QStringLiteral("faults: \"open\" must be \"none\", \"untilReset\" or \"always\"");
        return false;
    }
    // Reads in order and stops at the first bad key. The bound 9e15 lies below 2^53, up to which a
    // double holds whole numbers exactly, and 2e9 fits a 32-bit int.
    return readBool(object, "configure", f.configure, where, error) && readBool(object, "startRequest", f.startRequest, where, error)
        && readBool(object, "slaveReady", f.slaveReady, where, error) && readBool(object, "start", f.start, where, error)
        && readBool(object, "waitDone", f.waitDone, where, error)
        && readInt(object, "inputStallAfterWords", f.inputStallAfterWords, -1, 9e15, where, error)
        && readInt(object, "sendDelayMs", f.sendDelayMs, 0, 600000, where, error)
        && readInt(object, "sendFailAfter", f.sendFailAfter, -1, 2e9, where, error)
        && readInt(object, "dropAfterSends", f.dropAfterSends, -1, 2e9, where, error);
}

// The counterpart of parseModuleFaults, with the same keys and words, so its output can be parsed
// again. A new fault has to be added here, to the reads there and to that function's list of known
// keys.
QJsonObject moduleFaultsToJson(const ModuleFaults& f)
{
    QJsonObject o;
    o["open"] = f.open == OpenFault::None ? "none" : (f.open == OpenFault::UntilReset ? "untilReset" : "always");
    o["configure"] = f.configure;
    o["startRequest"] = f.startRequest;
    o["slaveReady"] = f.slaveReady;
    o["start"] = f.start;
    o["waitDone"] = f.waitDone;
    // JSON numbers are doubles; counts within the parser's bound of 9e15 come through this
    // conversion exactly.
    o["inputStallAfterWords"] = static_cast<double>(f.inputStallAfterWords);
    o["sendDelayMs"] = f.sendDelayMs;
    o["sendFailAfter"] = f.sendFailAfter;
    o["dropAfterSends"] = f.dropAfterSends;
    return o;
}

// Replaces d completely. Elements, events and bounce times are parsed and checked whatever the
// model is, so a mistake in them is an error even for a "fixed" device.
bool parseDevice(const QJsonObject& object, DeviceSpec& d, QString& error)
{
    const QString where = QStringLiteral("device");
    if (!checkKeys(object, {"model", "nominalFrequency", "idleLevel", "level", "elements", "events", "bounceMs", "bounceSamples"},
                   where, error))
        return false;
    d = DeviceSpec();
    const QString model = object.value("model").toString(QStringLiteral("protection"));
    if (model == QLatin1String("protection"))
        d.model = DeviceModel::Protection;
    else if (model == QLatin1String("fixed"))
        d.model = DeviceModel::Fixed;
    else if (model == QLatin1String("pattern"))
        d.model = DeviceModel::Pattern;
    else {
        error = QStringLiteral("device: \"model\" must be \"protection\", \"fixed\" or \"pattern\"");
        return false;
    }
    if (!readNumber(object, "nominalFrequency", d.nominalFrequency, where, error) || !readInt(object, "idleLevel", d.idleLevel, 0, 1, where, error)
        || !readInt(object, "level", d.level, 0, 1, where, error))
        return false;
    if (!(d.nominalFrequency >= 1.0 && d.nominalFrequency <= 1000.0)) {
        error = QStringLiteral("device: \"nominalFrequency\" must be from 1 to 1000 Hz");
        return false;
    }
    // Leaving "elements" out gives a device with none; no default element is added here.
    const QJsonArray elements = object.value("elements").toArray();
    for (int i = 0; i < elements.size(); ++i) {
        ProtectionElement e;
        if (!parseElement(elements.at(i).toObject(), e, QStringLiteral("device.elements[%1]").arg(i), error))
            return false;
        d.elements.push_back(e);
    }
    const QJsonArray events = object.value("events").toArray();
    for (int i = 0; i < events.size(); ++i) {
        const QJsonObject e = events.at(i).toObject();
        const QString eventWhere = QStringLiteral("device.events[%1]").arg(i);
        if (!checkKeys(e, {"ms", "sample", "level"}, eventWhere, error))
            return false;
        PatternEvent p;
        p.inSamples = e.contains("sample");
        // The two flags are equal when both keys are given or when neither is, so this one
        // comparison refuses both cases.
        if (p.inSamples == e.contains("ms")) {
            error = QStringLiteral("%1: give either \"ms\" or \"sample\"").arg(eventWhere);
            return false;
        }
        // p.at holds samples or milliseconds depending on inSamples, and each unit has its own
        // reader and upper bound. Samples must be whole; milliseconds may have fractions.
        if (p.inSamples ? !readInt(e, "sample", p.at, 0, kMaxSampleCount, eventWhere, error)
                        : !readDelayMs(e, "ms", p.at, eventWhere, error))
            return false;
        if (!readInt(e, "level", p.level, 0, 1, eventWhere, error))
            return false;
        if (p.at < 0.0) {
            error = QStringLiteral("%1: the time must not be negative").arg(eventWhere);
            return false;
        }
        // Events keep the order of the file; they are neither sorted nor checked for rising times
        // here.
        d.pattern.push_back(p);
    }
    if (object.contains("bounceMs") && object.contains("bounceSamples")) {
        error = QStringLiteral("device: give either \"bounceMs\" or \"bounceSamples\"");
        return false;
    }
    // One unit applies to the whole list. With neither key given this is false, and the missing
    // "bounceMs" yields an empty list.
    d.bounceInSamples = object.contains("bounceSamples");
    const QJsonArray bounce = object.value(d.bounceInSamples ? "bounceSamples" : "bounceMs").toArray();
    for (const QJsonValue& v : bounce) {
        // The fallback of -1 makes an entry that is not a number fail the test for being above 0.
        const double length = v.toDouble(-1.0);
        const double longest = d.bounceInSamples ? kMaxSampleCount : kMaxDelayMs;
        // An entry of 2.5 is accepted in milliseconds but refused in samples, where a duration
        // must be whole.
        if (!(length > 0.0 && length <= longest)
            || (d.bounceInSamples && length != static_cast<double>(static_cast<int64_t>(length)))) {
            error = QStringLiteral("device: \"%1\" durations must be above 0 and at most %2 %3 (whole numbers in samples)")
                        .arg(d.bounceInSamples ? QLatin1String("bounceSamples") : QLatin1String("bounceMs"))
                        .arg(longest, 0, 'f', 0)
                        .arg(d.bounceInSamples ? QLatin1String("samples") : QLatin1String("ms"));
            return false;
        }
        d.bounce.push_back(length);
    }
    return true;
}

// The entry point for a whole file. bench is left alone if the text is not a JSON object or has
// unknown top-level keys; a later failure leaves it holding the crates parsed so far, so it should
// be used only after true.
bool parseBench(const QByteArray& json, BenchSpec& bench, QString& error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("not a JSON object: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    const QJsonObject root = document.object();
    if (!checkKeys(root, {"crates"}, QStringLiteral("crate file"), error))
        return false;
    bench = BenchSpec();
    // A missing or empty "crates" is accepted and gives a bench without crates.
    const QJsonArray crates = root.value("crates").toArray();
    QSet<QString> serials;
    for (int i = 0; i < crates.size(); ++i) {
        CrateSpec c;
        if (!parseCrate(crates.at(i).toObject(), c, i, error))
            return false;
        // Checked here because parseCrate sees one crate at a time. Clients open a crate by its
        // serial, so two with the same one could not be told apart.
        const QString serial = QString::fromStdString(c.serial);
        if (serials.contains(serial)) {
            error = QStringLiteral("crates[%1]: serial \"%2\" is used twice").arg(i).arg(serial);
            return false;
        }
        serials.insert(serial);
        bench.crates.push_back(c);
    }
    // Counted after the loop, so an error inside any crate is reported before an excess of crates.
    if (bench.crates.size() > 16) {
        error = QStringLiteral("crate file: at most 16 crates");
        return false;
    }
    return true;
}

} // namespace vmksim
