#include "boardqmlgate.h"

#include "askuser.h"
#include "boardconsentstore.h"
#include "kelbinterface.h"
#include "outsidefileguard.h"
#include "outsideurlopener.h"
#include "qmlsettings.h"
#include "qmltrust.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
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

// The text with its comments and the content of its strings taken out, so
// that neither hides nor fakes an import.
QString codeOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            while (i < text.size() && text.at(i) != QLatin1Char('\n')) {
                ++i;
            }
            out += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? text.size() : end + 1;
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            for (++i; i < text.size() && text.at(i) != c; ++i) {
                if (text.at(i) == QLatin1Char('\\')) {
                    ++i;
                }
            }
            out += QLatin1String("\"\"");
        } else {
            out += c;
        }
    }
    return out;
}

// Qt's folder model lists any folder: the module is not for code from
// outside. (Settings made by such code keep to a store of the board's own.)
QString refusedImport(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\bimport\\s+Qt\\s*\\.\\s*labs\\s*\\.\\s*(folderlistmodel)\\b"));
    const QRegularExpressionMatch match = pattern.match(codeOnly(text));
    return match.hasMatch() ? QStringLiteral("Qt.labs.") + match.captured(1) : QString();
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
    Answer answer = Answer::Load;
    if (mKelb->askQmlLoad() && !BoardConsentStore::loadsWithoutAsking(uuid)) {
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
        mQuestionUuid = uuid;
    }
    return needs;
}

void BoardQmlGate::answer(Answer answer)
{
    const QString asked = mQuestionUuid;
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

QObject *BoardQmlGate::create(QQmlEngine *engine, const QString &text, const QUrl &url, QObject *parentObject,
                              QQmlContext *parentContext)
{
    if (!engine || text.isEmpty() || !requestConsent()) {
        return nullptr;
    }
    const QString module = refusedImport(text);
    if (!module.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Importing %1 refused to code from a board or a package.").arg(module);
        return nullptr;
    }
    // What Qt's own types do for the code (saving a picture, listing a
    // folder, opening a URL) is guarded from the first outside code on.
    OutsideFileGuard::install();
    OutsideUrlOpener::install();
    auto *context = new QQmlContext(parentContext ? parentContext : engine->rootContext());
    QmlTrust::markOutside(context);
    // Its settings go to the store of the board it came from.
    context->setProperty(OutsideFileGuard::boardProperty(), boardUuid());
    const QmlTrust::CreatingOutside creating;
    QQmlComponent component(engine);
    component.setData(text.toUtf8(), url);
    QObject *object = component.beginCreate(context);
    if (!object) {
        qWarning().noquote() << component.errorString();
        delete context;
        return nullptr;
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        if (auto *parentItem = qobject_cast<QQuickItem *>(parentObject)) {
            item->setParentItem(parentItem);
        }
    }
    object->setParent(parentObject);
    component.completeCreate();
    // The context lives as long as the code made in it.
    context->setParent(object);
    return object;
}
