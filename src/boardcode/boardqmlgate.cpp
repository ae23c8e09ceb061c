/*
 * Decides whether a board's code may load and, once it may, makes the view that runs it. Unless
 * consent was given by option, an answer counts only while the link is up and reports the UUID it
 * was given for. It comes either from requestConsent(), which waits for the user, or from a shell
 * that calls needsAnswer() and then answer(); both end in record(). A change of the link clears
 * the answer through newLink(), and create() goes through requestConsent() before it builds
 * anything.
 */
#include "boardqmlgate.h"

#include "askuser.h"
#include "boardcodeview.h"
#include "boardconsentstore.h"
#include "kelbinterface.h"
#include "outsidefileguard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

namespace {

BoardQmlGate::Asker &boardQmlGateAsker()
{
    static BoardQmlGate::Asker asker;
    return asker;
}

BoardQmlGate::Answer askThroughSeam()
{
    const QString text = QCoreApplication::translate(
        "BoardQmlGate",
        "The hardware you are connecting to contains code that will alter the user interface of Fernwick Tool. This "
        "code has not been verified by the authors of Fernwick Tool and could contain bugs and security problems. "
        "\n\nIts code may drive this board and show its data. It may not read or write your files, reach other "
        "hosts or change the program's settings.\n\nDo you want to load this custom user interface?");
    const AskUser::Button b = AskUser::current()->question(
        nullptr, AskUser::Icon::Question, QCoreApplication::translate("BoardQmlGate", "Load Custom User Interface"),
        text, AskUser::Yes | AskUser::Cancel, AskUser::Cancel);
    return b == AskUser::Yes ? BoardQmlGate::Answer::Load : BoardQmlGate::Answer::Refuse;
}

} // namespace

void BoardQmlGate::setAsker(Asker asker)
{
    boardQmlGateAsker() = std::move(asker);
}

BoardQmlGate::BoardQmlGate(KelbInterface *kelb, QObject *parent)
    : QObject(parent)
    , mKelb(kelb)
{
    if (mKelb) {
        // Any change of the link, however it is reported, ends what was
        // agreed for the old one.
        connect(mKelb, &KelbInterface::portConnectedChanged, this, [this]() { newLink(); });
    }
}

QString BoardQmlGate::boardUuid() const
{
    return mKelb ? QString::fromLatin1(mKelb->getLastFwRxParams().uuid.toHex()) : QString();
}

void BoardQmlGate::newLink()
{
    // Consent was for the board on that link; a new link asks again.
    const bool held = consentHeld();
    // held had to be taken first, since consentHeld() reads these fields.
    mAnswered = false;
    mGranted = false;
    mAnsweredUuid.clear();
    mQuestionUuid.clear();
    if (held) {
        emit consentChanged(false);
    }
}

bool BoardQmlGate::consentHeld() const
{
    if (mByOption) {
        return true;
    }
    if (mAsking || !mKelb || !mKelb->isPortConnected()) {
        return false;
    }
    return mAnswered && mGranted && mAnsweredUuid == boardUuid();
}

bool BoardQmlGate::requestConsent()
{
    if (mByOption) {
        return true;
    }
    if (mAsking || !mKelb || !mKelb->isPortConnected()) {
        return false;
    }
    const QString uuid = boardUuid();
    if (uuid.isEmpty()) {
        return false;
    }
    if (mAnswered && mAnsweredUuid == uuid) {
        return mGranted;
    }
    // Stands when no question is needed: with askQmlLoad() off, or the UUID in the store, Load is
    // recorded as if the user had chosen it.
    Answer answer = Answer::Load;
    if (mKelb->askQmlLoad() && !BoardConsentStore::loadsWithoutAsking(uuid)) {
        // Holds off a second question if this is called again while the first is open;
        // consentHeld() also says no meanwhile.
        mAsking = true;
        answer = boardQmlGateAsker() ? boardQmlGateAsker()() : askThroughSeam();
        mAsking = false;
        // The link may have gone, or another board answered, while asking.
        if (!mKelb->isPortConnected() || boardUuid() != uuid) {
            return false;
        }
    }
    record(uuid, answer);
    return mGranted;
}

void BoardQmlGate::record(const QString &uuid, Answer answer)
{
    mAnswered = true;
    mAnsweredUuid = uuid;
    mGranted = answer != Answer::Refuse;
    if (answer == Answer::LoadWithoutAsking) {
        // For this board only: the global question stays as the user set it.
        BoardConsentStore::setLoadsWithoutAsking(uuid);
    }
    emit consentChanged(mGranted);
    if (!mGranted) {
        // A refusal ends the link, and with it the answer: a later link asks
        // afresh.
        mKelb->disconnectPort();
        // Clears the refusal even if disconnectPort() reports no change of the link; otherwise
        // requestConsent() would find it for the same UUID later and not ask.
        newLink();
    }
}

bool BoardQmlGate::needsAnswer() const
{
    if (mByOption || mAsking || !mKelb || !mKelb->isPortConnected()) {
        return false;
    }
    const QString uuid = boardUuid();
    if (uuid.isEmpty() || (mAnswered && mAnsweredUuid == uuid)) {
        return false;
    }
    const bool needs = mKelb->askQmlLoad() && !BoardConsentStore::loadsWithoutAsking(uuid);
    if (needs) {
        // Remembered so that answer() can tell whether its answer belongs to this board; without
        // this call first, the answer is dropped.
        mQuestionUuid = uuid;
    }
    return needs;
}

void BoardQmlGate::answer(Answer answer)
{
    const QString asked = mQuestionUuid;
    // Used up by one answer: a second answer() without a new needsAnswer() compares against an
    // empty UUID and is dropped.
    mQuestionUuid.clear();
    if (!mKelb || !mKelb->isPortConnected()) {
        return;
    }
    const QString uuid = boardUuid();
    if (uuid.isEmpty() || uuid != asked) {
        qWarning().noquote() << QStringLiteral("The answer about a board's code was not for the board now on the "
                                               "link; it is asked about afresh.");
        return;
    }
    record(uuid, answer);
}

QQuickItem *BoardQmlGate::create(const QString &text, QQuickItem *parentItem)
{
    // The consent check comes last, so a missing parent or empty text returns before the user
    // could be asked.
    if (!parentItem || text.isEmpty() || !requestConsent()) {
        return nullptr;
    }
    auto *view = new BoardCodeView(mKelb, OutsideFileGuard::boardFolder(boardUuid()), parentItem);
    // The view belongs to parentItem through the QObject parent set below; CppOwnership keeps the
    // QML engine from collecting it.
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setParent(parentItem);
    const auto fit = [view, parentItem] { view->setSize(parentItem->size()); };
    fit();
    // view is the context object, so these connections end with it and fit is not run on a deleted
    // view.
    connect(parentItem, &QQuickItem::widthChanged, view, fit);
    connect(parentItem, &QQuickItem::heightChanged, view, fit);
    // The code loads in its process; what stops it is shown in the view.
    view->load(text, QStringLiteral("BoardCode"));
    return view;
}
