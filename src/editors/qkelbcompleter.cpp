/*
 * Builds the whole completion tree once, in the constructor, and lets QCompleter walk it by dotted
 * paths. Trees written out here go in first, then the words of the QML language file follow as
 * plain top-level rows, so a word that repeats a tree's name is dropped and the tree keeps its
 * children. After that the model is only read: splitPath() cuts the typed text into one part per
 * level, and pathFromIndex() joins a row and its ancestors back into the same form.
 */
#include "qkelbcompleter.h"

#include "qlanguage.h"

#include <QtCore/QSet>
#include <QtGui/QStandardItemModel>

namespace {

// Listed twice in the tree, below KelbIf.commands() and below mCommands, so an entry added here
// shows up in both.
QStringList kelbCompleterCommands()
{
    // The whole string, argument names included, is both what the popup shows and what gets
    // matched from its start: "setr" finds "setRpm(rpm)" because case is ignored.
    return {QStringLiteral("setSendCan(send, id)"),
            QStringLiteral("getValues()"),
            QStringLiteral("getValuesSetup()"),
            QStringLiteral("bmsGetValues()"),
            QStringLiteral("sendAlive()"),
            QStringLiteral("sendTerminalCmd(cmdStr)"),
            QStringLiteral("sendTerminalCmdSync(cmdStr)"),
            QStringLiteral("setDutyCycle(duty)"),
            QStringLiteral("setCurrent(current)"),
            QStringLiteral("setCurrentBrake(current)"),
            QStringLiteral("setRpm(rpm)"),
            QStringLiteral("setPos(degrees)"),
            QStringLiteral("setHandbrake(current)"),
            QStringLiteral("getAppConf()"),
            QStringLiteral("getAppConfDefault()"),
            QStringLiteral("setAppConf()"),
            QStringLiteral("setAppConfNoStore()"),
            QStringLiteral("getMcconf()"),
            QStringLiteral("getMcconfDefault()"),
            QStringLiteral("setMcconf(check)"),
            QStringLiteral("forwardCanFrame(data, id, isExt)"),
            QStringLiteral("pswGetStatus(by_id, id_ind)"),
            QStringLiteral("pswSwitch(id, is_on, plot)"),
            QStringLiteral("getSendCan()"),
            QStringLiteral("getCanSendId()"),
            QStringLiteral("bmsGetCanDevNum()"),
            QStringLiteral("bmsGetCanValues(can_id)"),
            QStringLiteral("bmsHasCanValues(can_id)"),
            QStringLiteral("bmsSetChargeAllowed(allowed)"),
            QStringLiteral("bmsSetBalanceOverride(cell, override)"),
            QStringLiteral("bmsResetCounters(ah, wh)"),
            QStringLiteral("bmsForceBalance(bal_en)"),
            QStringLiteral("bmsZeroCurrentOffset()"),
            QStringLiteral("ioBoardGetAll(id)"),
            QStringLiteral("ioBoardSetPwm(id, channel, duty)"),
            QStringLiteral("ioBoardSetDigital(id, channel, on)"),
            QStringLiteral("emitPlotInit(xLabel, yLabel)"),
            QStringLiteral("emitPlotData(x, y)"),
            QStringLiteral("emitPlotAddGraph(name)"),
            QStringLiteral("emitPlotSetGraph(graph)"),
            QStringLiteral("getStats(mask)"),
            QStringLiteral("getImuData(mask)"),
            QStringLiteral("setBleName(name)"),
            QStringLiteral("setBlePin(pin)"),
            QStringLiteral("sendCustomAppData(data)"),
            QStringLiteral("customConfigGet(confInd, isDefault)"),
            QStringLiteral("customConfigSet(confInd, config)"),
            QStringLiteral("fileBlockList(path)"),
            QStringLiteral("fileBlockRead(path)"),
            QStringLiteral("fileBlockWrite(path, data)"),
            QStringLiteral("fileBlockMkdir(path)"),
            QStringLiteral("fileBlockRemove(path)"),
            QStringLiteral("getGnss(mask)"),
            QStringLiteral("lispSendReplCmd(str)"),
            QStringLiteral("motorEstop(stopMs)")};
}

// Shared by four parents: mcConfig() and appConfig() below KelbIf, and the top-level mMcConf and
// mAppConf.
QStringList kelbCompleterConfigParams()
{
    return {QStringLiteral("addParam(name, param)"),
            QStringLiteral("getParamCopy(name)"),
            QStringLiteral("getParamDouble(paramName)"),
            QStringLiteral("getParamInt(paramName)"),
            QStringLiteral("getParamEnum(paramName)"),
            QStringLiteral("getParamBool(paramName)"),
            QStringLiteral("updateParamDouble(paramName, paramValue, caller)"),
            QStringLiteral("updateParamInt(paramName, paramValue, caller)"),
            QStringLiteral("updateParamEnum(paramName, paramValue, caller)"),
            QStringLiteral("updateParamBool(paramName, paramValue, caller)")};
}

// Makes an item with one row of leaves below it. The caller owns the result until it is appended
// to a parent or handed to addTop. Fresh items are made on every call because a QStandardItem can
// sit below one parent only, so repeated lists must be built again rather than shared.
QStandardItem *kelbCompleterItem(const QString &text, const QStringList &children = {})
{
    auto *item = new QStandardItem(text);
    for (const QString &child : children) {
        item->appendRow(new QStandardItem(child));
    }
    return item;
}

} // namespace

QKelbCompleter::QKelbCompleter(QObject *parent)
    : QCompleter(parent)
{
    auto *model = new QStandardItemModel(this);
    QSet<QString> topLevel;
    // Takes ownership in either case: the item joins the model or, if its text is already there,
    // is deleted with its children. The pointer must not be used afterwards. The first item with a
    // given text wins, and the comparison is case-sensitive, so two words that differ only in case
    // both stay.
    auto addTop = [&](QStandardItem *item) {
        if (topLevel.contains(item->text())) {
            delete item;
            return;
        }
        topLevel.insert(item->text());
        model->appendRow(item);
    };

    // The only tree here with three levels: KelbIf, then commands(), mcConfig() or appConfig(),
    // then their entries. The other children are leaves.
    auto *kelbIf = new QStandardItem(QStringLiteral("KelbIf"));
    kelbIf->appendRow(kelbCompleterItem(QStringLiteral("commands()"), kelbCompleterCommands()));
    for (const char *name : {"autoconnect()", "reconnectLastPort()", "disconnectPort()", "isPortConnected()",
                             "getConnectedPortName()", "scanCANbus()", "getCanDevsLast()", "ignoreCanChange(ignore)"}) {
        kelbIf->appendRow(new QStandardItem(QString::fromLatin1(name)));
    }
    kelbIf->appendRow(kelbCompleterItem(QStringLiteral("mcConfig()"), kelbCompleterConfigParams()));
    kelbIf->appendRow(kelbCompleterItem(QStringLiteral("appConfig()"), kelbCompleterConfigParams()));
    for (const char *name :
         {"canTmpOverride(fwdCan, canId)", "canTmpOverrideEnd()", "emitMessageDialog(title, text, isGood, isRichText)",
          "emitStatusMessage(msg, isGood)", "customConfig(confInd)"}) {
        kelbIf->appendRow(new QStandardItem(QString::fromLatin1(name)));
    }
    addTop(kelbIf);

    addTop(kelbCompleterItem(QStringLiteral("Component"),
                             {QStringLiteral("onCompleted:"), QStringLiteral("onDestruction:")}));
    // The entries are split at "|" because a comma already occurs inside some of them, such as
    // "atan2(y, x)".
    addTop(kelbCompleterItem(
        QStringLiteral("Math"),
        QStringLiteral("E|LN2|LN10|LOG2E|LOG10E|PI|SQRT1_2|SQRT2|abs(x)|acos(x)|acosh(x)|asin(x)|asinh(x)|atan(x)|"
                       "atanh(x)|atan2(y, x)|cbrt(x)|ceil(x)|clz32(x)|cos(x)|cosh(x)|exp(x)|expm1(x)|floor(x)|"
                       "fround(x)|hypot(...)|imul(x, y)|log(x)|log1p(x)|log10(x)|log2(x)|max(...)|min(...)|"
                       "pow(x, y)|random()|round(x)|sign(x)|sin(x)|sinh(x)|sqrt(x)|tan(x)|tanh(x)|trunc(x)")
            .split(QLatin1Char('|'))));
    addTop(kelbCompleterItem(QStringLiteral("console"), {QStringLiteral("log(str)")}));
    addTop(kelbCompleterItem(QStringLiteral("ApplicationWindow"), {QStringLiteral("overlay")}));
    // The blank after each colon belongs to the entry, since split() does not trim. The entries of
    // parent below are bare names without a colon.
    addTop(kelbCompleterItem(QStringLiteral("anchors"),
                             QStringLiteral("fill: |top: |bottom: |left: |right: |margins: |leftMargin: |"
                                            "rightMargin: |topMargin: |bottomMargin: ")
                                 .split(QLatin1Char('|'))));
    addTop(kelbCompleterItem(QStringLiteral("parent"),
                             QStringLiteral("top|bottom|left|right|width|height").split(QLatin1Char('|'))));
    addTop(kelbCompleterItem(QStringLiteral("Layout"),
                             QStringLiteral("fillWidth: |fillHeight: |margins: |leftMargin: |rightMargin: |"
                                            "topMargin: |bottomMargin: |preferredWidth: |preferredHeight: |"
                                            "columnSpan: ")
                                 .split(QLatin1Char('|'))));
    addTop(kelbCompleterItem(
        QStringLiteral("Utility"),
        {QStringLiteral("measureRLBlocking(KelbIf)"),
         QStringLiteral(
             "measureLinkageOpenloopBlocking(KelbIf, current, erpm_per_sec, low_duty, resistance, inductance)"),
         QStringLiteral("measureHallFocBlocking(KelbIf, current)"), QStringLiteral("getMcValuesBlocking(KelbIf)"),
         QStringLiteral("waitMotorStop(KelbIf, erpmTres, timeoutMs)"),
         QStringLiteral("measureEncoderBlocking(KelbIf, current)"), QStringLiteral("sleepWithEventLoop(timeMs)"),
         QStringLiteral("readInternalImuType(KelbIf)"), QStringLiteral("pingConnectedDevice(KelbIf, timeout)"),
         QStringLiteral("canUpdateBaudAllBlocking(KelbIf, newBaud)")}));
    // The same lists again one level higher, so "mCommands.getV" offers what
    // "KelbIf.commands().getV" does.
    addTop(kelbCompleterItem(QStringLiteral("mCommands"), kelbCompleterCommands()));
    addTop(kelbCompleterItem(QStringLiteral("mMcConf"), kelbCompleterConfigParams()));
    addTop(kelbCompleterItem(QStringLiteral("mAppConf"), kelbCompleterConfigParams()));

    QLanguage language;
    // When the file cannot be loaded, the completer still works with the trees above and merely
    // lacks the plain words.
    if (language.loadFile(QStringLiteral(":/languages/qml.xml"))) {
        // This has to come after the trees. Were a word such as "Math" added first, addTop would
        // delete the tree of that name and its children would never be offered.
        for (const QString &section : language.keys()) {
            for (const QString &word : language.names(section)) {
                addTop(new QStandardItem(word));
            }
        }
    }

    setCompletionMode(QCompleter::PopupCompletion);
    setModel(model);
    // Rows stand in the order they were added, not alphabetically. Declaring the model sorted
    // would let QCompleter search it by halving and miss entries.
    setModelSorting(QCompleter::UnsortedModel);
    setCaseSensitivity(Qt::CaseInsensitive);
    setWrapAround(true);
}

// Climbs from the row to the top level, putting each text in front of the last. For the row
// "getValues()" the parts grow from {getValues()} to {commands(), getValues()} to {KelbIf,
// commands(), getValues()}, which gives "KelbIf.commands().getValues()". An invalid index gives an
// empty string.
QString QKelbCompleter::pathFromIndex(const QModelIndex &index) const
{
    QStringList parts;
    for (QModelIndex i = index; i.isValid(); i = i.parent()) {
        parts.prepend(model()->data(i, completionRole()).toString());
    }
    return parts.join(QLatin1Char('.'));
}

// Every part but the last has to name a row in full, parentheses included, while the last one is
// matched as a prefix among that row's children. "KelbIf.com" becomes {KelbIf, com} and finds
// "commands()". With a trailing dot, "KelbIf." becomes {KelbIf, ""}, and the empty part matches
// all children.
QStringList QKelbCompleter::splitPath(const QString &path) const
{
    return path.split(QLatin1Char('.'));
}
