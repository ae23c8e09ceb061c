/*
 * Keeps the list of IO nodes, asks them for settings or status one at a time, and hands each reply
 * line to the node it belongs to. pollNodes() notes the position it asked in mAwaitedNode, and
 * onCustomAppData() falls back on that position when the line's node number does not settle the
 * matter. Both positions index mNodeList, so setNodeIds(), which replaces the list, resets them.
 * findNodes() feeds its results through setNodeIds() too.
 */
#include "boardsession.h"
#include "commands.h"
#include "hwinputs.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>

namespace {

const QString kHwNodesSettingsKey = QStringLiteral("hwinputs/brelonNodes");

// The CAN ids that answered the connection's last bus scan, when the session
// keeps them; empty otherwise, so a fresh scan runs.
QList<int> hwNodesLastScan(BoardSession *kelb)
{
    QList<int> ids;
    const QMetaObject *meta = kelb->metaObject();
    // The method is looked up by name at run time, so a session without it still works. The direct
    // call fills ids before it returns.
    if (meta->indexOfMethod("getCanDevsLast()") >= 0) {
        QMetaObject::invokeMethod(kelb, "getCanDevsLast", Qt::DirectConnection, Q_RETURN_ARG(QList<int>, ids));
    }
    return ids;
}

} // namespace

QString HwInputs::nodeIds() const
{
    QStringList ids;
    for (const IoNode &n : mNodeList) {
        ids << QString::number(n.canId);
    }
    return ids.join(QLatin1Char(' '));
}

void HwInputs::setNodeIds(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QList<IoNode> list;
    QList<int> taken;
    // Bad, out-of-range and repeated ids are dropped silently: "7, 12;7 300" leaves 7 and 12.
    for (const QString &part : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.toInt(&ok, 10);
        if (!ok || id < 0 || id > 254 || taken.contains(id)) {
            continue;
        }
        taken << id;
        IoNode node;
        node.canId = id;
        // A node that stays in the list keeps its settings and last status, so editing the text
        // does not make it unknown again.
        for (const IoNode &old : std::as_const(mNodeList)) {
            if (old.canId == id) {
                node = old;
                break;
            }
        }
        list << node;
    }
    const QString before = nodeIds();
    mNodeList = list;
    // Old positions could point at another node in the new list.
    mNextNode = 0;
    mAwaitedNode = -1;
    const QString after = nodeIds();
    if (after != before) {
        QSettings().setValue(kHwNodesSettingsKey, after);
    }
    emit updated();
}

int HwInputs::findNodes()
{
    // The scan waits in nested loops; a second click meanwhile must not start
    // another walk of the bus over the first.
    if (mFindingNodes || !connected()) {
        return 0;
    }
    mFindingNodes = true;
    // The session can go away during the waits below; the guarded pointer then turns null and ends
    // the loop.
    QPointer<BoardSession> kelb = mKelb;
    QList<int> devs = hwNodesLastScan(kelb);
    if (devs.isEmpty()) {
        devs = kelb->scanCan();
    }
    // Taken after the scan, so ids entered while it ran are kept.
    QStringList known = nodeIds().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int found = 0;
    for (int id : std::as_const(devs)) {
        if (!kelb || !kelb->isPortConnected()) {
            break;
        }
        FW_RX_PARAMS fw;
        fw.major = -1;
        fw.minor = -1;
        if (kelb->fwVersionBlockingCan(&fw, id, 1000) && fw.hw.contains(QLatin1String("brelon"), Qt::CaseInsensitive)) {
            // Counts nodes already listed as well; only new ids are appended.
            found++;
            const QString text = QString::number(id);
            if (!known.contains(text)) {
                known << text;
            }
        }
    }
    setNodeIds(known.join(QLatin1Char(' ')));
    mFindingNodes = false;
    return found;
}

void HwInputs::pollNodes()
{
    if (!connected() || mNodeList.isEmpty()) {
        return;
    }
    const qint64 now = mClock.elapsed();
    // One question is open at a time, because a reply may have to be matched by who was asked
    // last. After kNodeAnswerMs the silent node is passed over.
    if (mAwaitedNode >= 0 && now - mLastNodeRequestMs < kNodeAnswerMs) {
        return;
    }
    const int position = mNextNode % int(mNodeList.size());
    mNextNode = position + 1;
    mNodeRequests++;
    const IoNode &node = mNodeList.at(position);
    // Settings are requested until they are known, since the status flags cannot be read without
    // the input functions. Later requests ask for status, except when the count reaches a multiple
    // of 40.
    QByteArray text = node.haveSettings && mNodeRequests % 40 != 0 ? QByteArrayLiteral("(send-status)")
                                                                   : QByteArrayLiteral("(send-settings)");
    // QByteArray's own terminator is not part of its size, so the zero byte must be appended to be
    // sent.
    text.append('\0');
    mAwaitedNode = position;
    mLastNodeRequestMs = now;
    mCommands->sendCustomAppDataTo(node.canId, text);
}

void HwInputs::onCustomAppData(const QByteArray &data)
{
    if (mNodeList.isEmpty()) {
        return;
    }
    QByteArray bytes = data;
    // trimmed() does not remove zero bytes, and one left on the last field would keep it from
    // equalling "1".
    while (!bytes.isEmpty() && bytes.back() == '\0') {
        bytes.chop(1);
    }
    const QString text = QString::fromLatin1(bytes).trimmed();
    if (!text.startsWith(QLatin1String("st2 ")) && !text.startsWith(QLatin1String("cf2 "))) {
        return;
    }
    // Both prefixes are four characters long, so the node number starts at index 4: in "cf2 2 1"
    // the second blank is at 5 and one character is taken.
    const qsizetype second = text.indexOf(QLatin1Char(' '), 4);
    const int number = ioNodeNumber(text.mid(4, second < 0 ? -1 : second - 4));

    int position = -1;
    int candidates = 0;
    for (int i = 0; i < mNodeList.size(); ++i) {
        if (mNodeList.at(i).node == number && mNodeList.at(i).haveSettings) {
            candidates++;
            position = i;
        }
    }
    // The number identifies a node only when exactly one with known settings has it. With none, or
    // with two sharing a number, the line goes to the node last asked.
    if (candidates != 1) {
        position = mAwaitedNode;
    }
    if (position < 0 || position >= mNodeList.size()) {
        return;
    }
    const bool taken = mNodeList[position].parseReply(text, mClock.elapsed());
    // A line from another node, or one too short to take, leaves the open question waiting.
    if (position == mAwaitedNode && taken) {
        mAwaitedNode = -1;
    }
    emit updated();
}

QVariantList HwInputs::nodes() const
{
    const qint64 now = mClock.elapsed();
    QVariantList list;
    for (const IoNode &n : mNodeList) {
        list << n.toVariantMap(now);
    }
    return list;
}
