// The dash's layout library on whatever a hand-edited settings file or a wild
// drag can give it: no exception escapes, the room-making push stays within
// its step budget, and every layout it returns is null or one the dash can
// draw. The battery verdict on any answers and draw: a level it knows, a
// point for each finding, and a suggestion the page can offer as it is. The
// health page's readers of a board's "faults" and "throttle_status" texts on
// the same bytes: no exception, and only texts come out.
#include "fuzzenv.h"

#include <QtCore/QFile>
#include <QtQml/QJSEngine>
#include <QtQml/QJSValue>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// Checks one input inside the engine, so the layouts never cross into C++.
// Returns an empty text, or what went wrong.
const char *const kSimpleJsDriver = R"JS(
(function(text, shapeIndex, i, x, y, w, h, kindIndex) {
    var kinds = sections.concat(["power", "speed", "phase", "battery", "ctrltemp", "motortemp", "trip",
        "rpm", "volts", "whkm", "range", "headroom", "pastnom", "camera"])
    var widgets = kinds.slice(5)
    var shape = shapes[shapeIndex % shapes.length]
    var lay = parse(text, shape, kinds)
    var base = lay !== null ? lay : candidates(shape, widgets)[kindIndex % 3].layout
    if (!valid(base, shape, kinds))
        return "a look of " + shape + " is not valid"
    var kind = kinds[kindIndex % kinds.length]
    var before = JSON.stringify(base)
    var results = {
        moved: moved(base, i, x, y),
        movedMakingRoom: movedMakingRoom(base, i, x, y),
        pushedDown: pushed(base, i, Math.round(x), Math.round(y), 1),
        pushedUp: pushed(base, i, Math.round(x), Math.round(y), -1),
        resized: resized(base, i, w, h),
        added: added(base, kind),
        withKind: withKind(base, i, kind),
        removed: removed(base, i)
    }
    for (var name in results) {
        if (results[name] !== null && !valid(results[name], shape, kinds))
            return name + " gave a layout that is not valid: " + JSON.stringify(results[name])
    }
    if (JSON.stringify(base) !== before)
        return "an operation changed its argument"
    // Unchecked JSON straight into the operations must not throw either.
    var raw = null
    try {
        raw = JSON.parse(text)
    } catch (e) {
        raw = null
    }
    moved(raw, i, x, y)
    movedMakingRoom(raw, i, x, y)
    resized(raw, i, w, h)
    withKind(raw, i, kind)
    removed(raw, i)
    valid(raw, shape, kinds)
    return ""
})
)JS";

// The health library runs in a scope of its own: its names would otherwise
// meet the layout library's.
const char *const kHealthDriver = R"JS(
(function(text, b0, b1, b2, b3) {
    var states = ["off", "held", "unguarded", "guarded", "__proto__"]
    var kinds = ["low", "high", "spike", "constructor", "other"]
    var parsed = parse(text)
    if (typeof parsed.active !== "string" || !Array.isArray(parsed.faults))
        return "parse gave " + JSON.stringify(parsed)
    var e = entry({ id: b0 - 128 }, text, null)
    if (typeof headline(e) !== "string")
        return "headline is not a text"
    for (var i = 0; i < parsed.faults.length; ++i) {
        var f = parsed.faults[i]
        var words = plain(f.code)
        if (typeof f.code !== "string" || typeof words.what !== "string" || typeof words.check !== "string"
                || typeof detail(f) !== "string")
            return "a fault gave something other than text"
    }
    var maps = [{ known: true, state: states[b0 % states.length], fault: kinds[b1 % kinds.length],
                  low: b1 - 100, high: b2 / 7, spike: b3, last: kinds[b2 % kinds.length], since: b3 * 1e300,
                  min: (b0 - 128) / 30, max: b1 / 30, seen: (b2 & 1) === 1, seenMin: text, seenMax: b3 }]
    try {
        maps.push(JSON.parse(text))
    } catch (err) {
    }
    for (var j = 0; j < maps.length; ++j) {
        var t = throttleText(maps[j])
        if (t !== null && (typeof t.head !== "string" || typeof t.detail !== "string"))
            return "throttleText gave " + JSON.stringify(t)
    }
    return ""
})
)JS";

// The answers come as the page's words or as anything else; the figures
// include the ones a spin box never gives (negative, fractional, not finite).
const char *const kJudgeDriver = R"JS(
(function(bmsIndex, fuseIndex, bmsA, fuseA, drawA) {
    var words = ["unknown", "yes", "bypassed", "no", "fuse", "breaker", "none", "", undefined, null, 7]
    var v = judge({ bms: words[bmsIndex % words.length], bmsA: bmsA,
                    fuse: words[fuseIndex % words.length], fuseA: fuseA }, drawA)
    if (["unsafe", "check", "ok"].indexOf(v.level) < 0)
        return "level " + v.level
    if (!Array.isArray(v.points) || v.points.length === 0)
        return "no points"
    var worst = "ok"
    for (var i = 0; i < v.points.length; ++i) {
        var p = v.points[i]
        if (["unsafe", "check", "ok"].indexOf(p.level) < 0 || typeof p.what !== "string" || p.what.length === 0)
            return "point " + JSON.stringify(p)
        if (p.what.indexOf("NaN") >= 0 || p.what.indexOf("Infinity") >= 0 || p.what.indexOf("%") >= 0)
            return "unfilled text: " + p.what
        if (p.level === "unsafe" || (p.level === "check" && worst === "ok"))
            worst = p.level
    }
    if (worst !== v.level)
        return "level " + v.level + " for points of " + worst
    if (!(typeof v.suggestA === "number" && isFinite(v.suggestA) && v.suggestA >= 0
          && Math.floor(v.suggestA) === v.suggestA))
        return "suggestion " + v.suggestA
    return ""
})
)JS";

QString &fuzzHealthSource()
{
    static QString source;
    return source;
}

QString &fuzzSimpleSource()
{
    static QString source;
    return source;
}

QString &fuzzJudgeSource()
{
    static QString source;
    return source;
}

double fuzzAmps(const uint8_t *b)
{
    // Whole amps past both ends of the fields, a fraction, or not finite.
    const int raw = int(int16_t(uint16_t(b[0]) | uint16_t(b[1]) << 8));
    switch (raw & 7) {
    case 5:
        return std::numeric_limits<double>::quiet_NaN();
    case 6:
        return (raw & 8) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    case 7:
        return double(raw) / 7.0;
    default:
        return double(raw / 8);
    }
}

QString librarySource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    // A QML script library's pragma line is not plain JavaScript.
    QByteArray source = file.readAll();
    source.replace(".pragma library", "");
    return QString::fromUtf8(source);
}

void checkJudge(const uint8_t *data, size_t size)
{
    if (size < 8) {
        return;
    }
    QJSEngine engine;
    engine.installExtensions(QJSEngine::TranslationExtension);
    const QJSValue loaded = engine.evaluate(fuzzJudgeSource());
    QJSValue driver = engine.evaluate(QString::fromUtf8(kJudgeDriver));
    if (loaded.isError() || !driver.isCallable()) {
        std::fprintf(stderr, "the battery verdict did not load\n");
        std::abort();
    }
    const QJSValue result
        = driver.call({int(data[0]), int(data[1]), fuzzAmps(data + 2), fuzzAmps(data + 4), fuzzAmps(data + 6)});
    if (result.isError() || engine.hasError()) {
        std::fprintf(stderr, "exception: %s\n", qPrintable(result.toString()));
        std::abort();
    }
    if (!result.toString().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.toString()));
        std::abort();
    }
}

double fuzzCoordinate(uint8_t b)
{
    // Quarter cells from -32 to +31.75: past both edges and on the halves.
    return double(int8_t(b)) / 4.0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    fuzzSimpleSource() = librarySource(QStringLiteral(":/mobile/simple/DashLayout.js"));
    fuzzJudgeSource() = librarySource(QStringLiteral(":/mobile/simple/BatteryJudge.js"));
    fuzzHealthSource() = QStringLiteral("(function() {\n%1\nreturn %2;\n})()")
                             .arg(librarySource(QStringLiteral(":/mobile/simple/SimpleHealth.js")),
                                  QString::fromLatin1(kHealthDriver).trimmed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8) {
        return 0;
    }
    checkJudge(data, size);
    const QString text = QString::fromUtf8(fuzzenv::bytes(data + 8, size - 8));
    // Piece indexes run one past the end and into the negatives.
    const QJSValueList args{text,
                            int(data[0]),
                            int(int8_t(data[1])) / 8,
                            fuzzCoordinate(data[2]),
                            fuzzCoordinate(data[3]),
                            fuzzCoordinate(data[4]),
                            fuzzCoordinate(data[5]),
                            int(data[6]) + 256 * int(data[7])};
    // An engine per input: one kept for the whole run holds its garbage
    // until exit, where it reads as leaked.
    QJSEngine engine;
    const QJSValue loaded = engine.evaluate(fuzzSimpleSource());
    QJSValue driver = engine.evaluate(QString::fromUtf8(kSimpleJsDriver));
    if (loaded.isError() || !driver.isCallable()) {
        std::fprintf(stderr, "the layout library did not load\n");
        std::abort();
    }
    const QJSValue result = driver.call(args);
    if (result.isError() || engine.hasError()) {
        std::fprintf(stderr, "exception: %s\n", qPrintable(result.toString()));
        std::abort();
    }
    if (!result.toString().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.toString()));
        std::abort();
    }

    QJSEngine healthEngine;
    QJSValue healthDriver = healthEngine.evaluate(fuzzHealthSource());
    if (!healthDriver.isCallable()) {
        std::fprintf(stderr, "the health library did not load: %s\n", qPrintable(healthDriver.toString()));
        std::abort();
    }
    const QJSValue health = healthDriver.call({text, int(data[0]), int(data[1]), int(data[2]), int(data[3])});
    if (health.isError() || healthEngine.hasError()) {
        std::fprintf(stderr, "exception: %s\n", qPrintable(health.toString()));
        std::abort();
    }
    if (!health.toString().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(health.toString()));
        std::abort();
    }
    return 0;
}
