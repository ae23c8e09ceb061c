// The connection page's hub side: the TCP hub login, the "Hub (paired)" tab
// with friends and invites, and the bridge board's network status.
#include "askuser.h"
#include "commands.h"
#include "hubpageaccess.h"
#include "hubpairing.h"
#include "kelbinterface.h"
#include "pageconnection.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

namespace {

// The first pair fills the TCP hub form when its default button is pressed. The relay pair further
// down fills two separate fields on the paired-hub tab; those values come from HubPairing, so they
// are not repeated here.
const QString kDefaultHubServer = QStringLiteral("hub.fernwick.invalid");
constexpr int kDefaultHubPort = 65101;
const QString kDefaultRelayHost = QString::fromLatin1(HubPairing::kMakerRelayHost);
constexpr int kDefaultRelayPort = HubPairing::kMakerRelayPort;

// Builds a word-wrapped label that shows its text literally unless the caller asks for
// Qt::RichText. Plain text is the default so that names and messages arriving from elsewhere are
// not read as markup. Callers that choose RichText have to escape each inserted value with
// toHtmlEscaped.
QLabel *wrapped(const QString &text, QWidget *parent, Qt::TextFormat format = Qt::PlainText)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(format);
    return l;
}

// The object name is set along with the text, which gives buttons kept only in local variables a
// name they can still be found by through the widget tree.
QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Makes a multi-line box for IDs and invites, which are long strings to paste. The height limit
// keeps it to a few lines, and longer text scrolls inside it.
QPlainTextEdit *shortEdit(const char *name, const QString &placeholder, QWidget *parent)
{
    auto *e = new QPlainTextEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(placeholder);
    e->setMaximumHeight(70);
    return e;
}

}

// Logs in to the TCP hub in one of two roles, chosen by the radio button: as a client reaching a
// device through the hub, or by offering this program's own TCP server to the hub under the given
// ID. Both roles take the same four values.
void PageConnection::on_tcpHubConnectButton_clicked()
{
    if (!mKelb || !mHub) {
        return;
    }
    // The ID is brought to one form before use: colons and whitespace go and letters become upper
    // case, so "a4:cf 12" becomes "A4CF12". The password is passed exactly as typed, because
    // spaces and case may be part of it.
    QString id = tcpHubKelbIdLineEdit->text();
    id.remove(QLatin1Char(':'));
    id.remove(QRegularExpression(QStringLiteral("\\s")));
    id = id.toUpper();
    const QString server = tcpHubServerEdit->text();
    const int port = tcpHubPortBox->value();
    const QString pass = tcpHubKelbPasswordLineEdit->text();
    if (hubClientButton->isChecked()) {
        mHub->connectTcpHub(server, port, id, pass);
    } else {
        mHub->tcpServerConnectToHub(server, port, id, pass);
    }
}

// The radio button is read at the moment of the click. The client role closes the port, while the
// other role stops the TCP server and leaves the port alone.
void PageConnection::on_tcpHubDisconnectButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (hubClientButton->isChecked()) {
        mKelb->disconnectPort();
    } else {
        mKelb->tcpServerStop();
    }
}

// Only fills in the server and port. The ID and password stay as they are, and nothing connects
// until the connect button is pressed.
void PageConnection::on_hubDefaultButton_clicked()
{
    tcpHubServerEdit->setText(kDefaultHubServer);
    tcpHubPortBox->setValue(kDefaultHubPort);
}

// Builds the paired-hub tab once. hubDeviceList doubles as the "already built" mark, so a second
// call adds neither a second tab nor duplicate signal connections. Both mKelb and mHub must be set
// before this runs, since signals of both are connected here and in setupHubFriendBoxes.
void PageConnection::setupHubTab()
{
    if (hubDeviceList || !mKelb) {
        return;
    }
    // The scroll area and its content start without a parent. setWidget hands the content to the
    // scroll area and addTab hands the scroll area to the tab widget, so both are deleted with the
    // page.
    auto *scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("hubTabScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("hubTab"));
    auto *layout = new QVBoxLayout(content);

    auto *me = new QGroupBox(tr("This computer"), content);
    auto *meLayout = new QVBoxLayout(me);
    // Left empty here and filled by hubTabShown, so the identity is not asked for until someone
    // opens the tab.
    hubIdentityFingerprint = wrapped(QString(), me);
    hubIdentityFingerprint->setObjectName(QStringLiteral("hubIdentityFingerprint"));
    hubIdentityFingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    meLayout->addWidget(hubIdentityFingerprint);
    meLayout->addWidget(wrapped(tr("A device only accepts computers it has been paired with. This is the certificate "
                                   "it identifies this one by."),
                                me));
    auto *copyFp = button("hubCopyFingerprintButton", tr("Copy fingerprint"), me);
    meLayout->addWidget(copyFp);
    layout->addWidget(me);

    auto *devices = new QGroupBox(tr("Paired devices"), content);
    auto *devLayout = new QVBoxLayout(devices);
    hubDeviceList = new QListWidget(devices);
    hubDeviceList->setObjectName(QStringLiteral("hubDeviceList"));
    devLayout->addWidget(hubDeviceList);
    auto *devRow = new QHBoxLayout();
    auto *connectB = button("hubConnectButton", tr("Connect"), devices);
    auto *forgetB = button("hubForgetButton", tr("Forget"), devices);
    auto *refreshB = button("hubRefreshButton", tr("Refresh"), devices);
    devRow->addWidget(connectB);
    devRow->addWidget(forgetB);
    devRow->addWidget(refreshB);
    devLayout->addLayout(devRow);
    layout->addWidget(devices);

    auto *pair = new QGroupBox(tr("Pair the connected device"), content);
    auto *grid = new QGridLayout(pair);
    grid->addWidget(new QLabel(tr("Name"), pair), 0, 0);
    hubPairNameEdit = new QLineEdit(pair);
    hubPairNameEdit->setObjectName(QStringLiteral("hubPairNameEdit"));
    hubPairNameEdit->setPlaceholderText(tr("What to call this device"));
    grid->addWidget(hubPairNameEdit, 0, 1);
    grid->addWidget(new QLabel(tr("Relay"), pair), 1, 0);
    // The relay host and port are read by hubPairClicked and also by hubInviteClicked, as is the
    // name field above. Changing or removing any of them affects invites as well as pairing.
    hubRelayHostEdit = new QLineEdit(kDefaultRelayHost, pair);
    hubRelayHostEdit->setObjectName(QStringLiteral("hubRelayHostEdit"));
    grid->addWidget(hubRelayHostEdit, 1, 1);
    grid->addWidget(new QLabel(tr("Relay port"), pair), 2, 0);
    hubRelayPortBox = new QSpinBox(pair);
    hubRelayPortBox->setObjectName(QStringLiteral("hubRelayPortBox"));
    hubRelayPortBox->setRange(1, 65535);
    hubRelayPortBox->setValue(kDefaultRelayPort);
    grid->addWidget(hubRelayPortBox, 2, 1);
    hubRegenerateCheck = new QCheckBox(tr("Give the device a new identity (unpairs every other computer)"), pair);
    hubRegenerateCheck->setObjectName(QStringLiteral("hubRegenerateCheck"));
    grid->addWidget(hubRegenerateCheck, 3, 0, 1, 2);
    hubPairButton = button("hubPairButton", tr("Pair over this connection"), pair);
    grid->addWidget(hubPairButton, 4, 0, 1, 2);
    // Progress and final texts come from the board.
    hubPairStatus = wrapped(QString(), pair);
    hubPairStatus->setObjectName(QStringLiteral("hubPairStatus"));
    grid->addWidget(hubPairStatus, 5, 0, 1, 2);
    grid->addWidget(wrapped(tr("Pairing needs a direct connection, over USB or Bluetooth. The device keeps this "
                               "computer's certificate and the hub is never told about either."),
                            pair),
                    6, 0, 1, 2);
    layout->addWidget(pair);

    // The friend boxes go in before the stretch, so that the stretch stays last and spare height
    // collects at the bottom instead of spreading the groups apart.
    setupHubFriendBoxes(content, layout);
    layout->addStretch(1);
    scroll->setWidget(content);
    // hubTabShown compares against this stored index. It stays right only while no tab is inserted
    // before this one, removed or moved; code that does so has to update mHubTabIndex.
    mHubTabIndex = tabWidget->addTab(scroll, tr("Hub (paired)"));

    // Signals are connected after all the widgets exist, because the slots use the member
    // pointers, most of them without a null check.
    connect(connectB, &QPushButton::clicked, this, &PageConnection::hubConnectClicked);
    connect(forgetB, &QPushButton::clicked, this, &PageConnection::hubForgetClicked);
    connect(refreshB, &QPushButton::clicked, this, &PageConnection::hubRefreshDevices);
    connect(hubPairButton, &QPushButton::clicked, this, &PageConnection::hubPairClicked);
    connect(copyFp, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(hubIdentityFingerprint->text()); });
    connect(mHub, &HubPageAccess::hubPairingProgress, this, &PageConnection::hubPairingProgress);
    connect(mHub, &HubPageAccess::hubPairingFinished, this, &PageConnection::hubPairingFinished);
    connect(tabWidget, &QTabWidget::currentChanged, this, &PageConnection::hubTabShown);
}

// Loads the tab's contents the first time it is shown. Changes to other tabs are ignored by the
// index test, and hubTabLoaded makes later visits keep what is already there; from then on the
// list changes through hubRefreshDevices.
void PageConnection::hubTabShown(int index)
{
    if (index != mHubTabIndex || hubTabLoaded || !mHub) {
        return;
    }
    hubTabLoaded = true;
    hubIdentityFingerprint->setText(mHub->hubIdentityFingerprint());
    // This label is rich text for the bold code, so the code itself is escaped before it goes in.
    hubMyCheckCode->setText(tr("Your check code: <b>%1</b>").arg(mHub->hubIdentityCheckCode().toHtmlEscaped()));
    hubRefreshDevices();
}

// Rebuilds the list from mHub's stored pairings. It runs on the first showing of the tab, from the
// refresh button, and after a pairing, an accepted invite or a forgotten device.
void PageConnection::hubRefreshDevices()
{
    if (!mKelb || !mHub || !hubDeviceList) {
        return;
    }
    hubTabLoaded = true;
    hubDeviceList->clear();
    const QVariantList devices = mHub->hubPairedDevices();
    for (const QVariant &v : devices) {
        const QVariantMap d = v.toMap();
        const QString name = d.value(QStringLiteral("name")).toString();
        // A pairing made through an invite is marked in its title: "Bench" with the friend flag
        // set is listed as "Bench (as a friend)", with the fingerprint on a second line.
        const QString title = d.value(QStringLiteral("friend")).toBool() ? tr("%1 (as a friend)").arg(name) : name;
        auto *item
            = new QListWidgetItem(title + QLatin1Char('\n') + d.value(QStringLiteral("fingerprintText")).toString());
        // The row shows the readable fingerprint text, but the connect and forget buttons act on
        // this stored value. Keep the two apart: the displayed form is not what connectHubRelay
        // and hubForgetDevice are given.
        item->setData(Qt::UserRole, d.value(QStringLiteral("fingerprint")).toString());
        hubDeviceList->addItem(item);
    }
    if (devices.isEmpty()) {
        // This row carries no Qt::UserRole data, so its fingerprint reads back as an empty string.
        // That is how hubConnectClicked and hubForgetClicked know to do nothing when it is
        // selected.
        hubDeviceList->addItem(tr("No devices paired yet."));
    }
}

void PageConnection::hubConnectClicked()
{
    QListWidgetItem *item = hubDeviceList ? hubDeviceList->currentItem() : nullptr;
    if (!item || !mHub) {
        return;
    }
    const QString fp = item->data(Qt::UserRole).toString();
    if (!fp.isEmpty()) {
        mHub->connectHubRelay(fp);
    }
}

void PageConnection::hubForgetClicked()
{
    QListWidgetItem *item = hubDeviceList ? hubDeviceList->currentItem() : nullptr;
    if (!item || !mHub) {
        return;
    }
    const QString fp = item->data(Qt::UserRole).toString();
    // The list is reloaded only when the device was really forgotten. On failure the row and the
    // selection stay.
    if (!fp.isEmpty() && mHub->hubForgetDevice(fp)) {
        hubRefreshDevices();
    }
}

// Starts a pairing over the present link. The outcome arrives later through hubPairingProgress and
// hubPairingFinished; the return value of hubStartPairing tells only whether it began.
void PageConnection::hubPairClicked()
{
    if (!mKelb || !mHub) {
        return;
    }
    QString name = hubPairNameEdit->text().trimmed();
    if (name.isEmpty()) {
        name = QStringLiteral("Device");
    }
    // Set before the call, so that a progress message sent while hubStartPairing is still running
    // is not overwritten by this text.
    hubPairStatus->setText(tr("Starting..."));
    if (mHub->hubStartPairing(name, hubRelayHostEdit->text().trimmed(), hubRelayPortBox->value(),
                              hubRegenerateCheck->isChecked())) {
        // The button is disabled only after a successful start, because hubPairingFinished is what
        // enables it again. A refused start clears the status and leaves the button usable for
        // another try.
        hubPairButton->setEnabled(false);
    } else {
        hubPairStatus->clear();
    }
}

void PageConnection::hubPairingProgress(QString message)
{
    hubPairStatus->setText(message);
}

// Ends both pairings and invites, since mHub reports the two through the same signal.
// hubInviteRunning tells them apart: when it is set, the result goes to the invite box and the
// pairing widgets are not touched.
void PageConnection::hubPairingFinished(bool ok, QString message, QString fingerprint)
{
    Q_UNUSED(fingerprint)
    if (hubInviteRunning) {
        // Cleared at once, so that the next finished signal is again taken as an ordinary pairing.
        hubInviteRunning = false;
        hubInviteStatus->setText(message);
        hubInviteButton->setEnabled(true);
        return;
    }
    hubPairStatus->setText(message);
    hubPairButton->setEnabled(true);
    if (ok) {
        // A new identity unpairs every other computer, so the choice holds for one successful
        // pairing and must be ticked again for the next. After a failure it stays ticked, and a
        // retry does what was asked.
        hubRegenerateCheck->setChecked(false);
        hubRefreshDevices();
    }
}

// Adds the three groups about sharing a board: accepting an invite, making one for a friend, and
// listing who may connect. The first concerns this computer's own ID and pairings; the other two
// act on the board that is connected now.
void PageConnection::setupHubFriendBoxes(QWidget *content, QVBoxLayout *layout)
{
    auto *invited = new QGroupBox(tr("Be invited to someone's board"), content);
    auto *iv = new QVBoxLayout(invited);
    iv->addWidget(wrapped(tr("Send your friend ID to the board's owner. They will send back an invite. A friend can "
                             "change settings but not install firmware or scripts."),
                          invited));
    auto *idRow = new QHBoxLayout();
    auto *copyId = button("hubCopyFriendIdButton", tr("Copy my friend ID"), invited);
    idRow->addWidget(copyId);
    hubMyCheckCode = new QLabel(invited);
    hubMyCheckCode->setObjectName(QStringLiteral("hubMyCheckCode"));
    hubMyCheckCode->setTextFormat(Qt::RichText);
    hubMyCheckCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    idRow->addWidget(hubMyCheckCode, 1);
    iv->addLayout(idRow);
    hubAcceptInviteEdit = shortEdit("hubAcceptInviteEdit", tr("Paste the invite here"), invited);
    iv->addWidget(hubAcceptInviteEdit);
    hubAcceptInviteInfo = wrapped(QString(), invited, Qt::RichText);
    hubAcceptInviteInfo->setObjectName(QStringLiteral("hubAcceptInviteInfo"));
    iv->addWidget(hubAcceptInviteInfo);
    hubAcceptInviteButton = button("hubAcceptInviteButton", tr("Accept invite"), invited);
    // Disabled until invitePreview can read the pasted text as an invite. The invite button
    // further down waits for friendIdCheck in the same way.
    hubAcceptInviteButton->setEnabled(false);
    iv->addWidget(hubAcceptInviteButton);
    layout->addWidget(invited);

    auto *invite = new QGroupBox(tr("Invite a friend to the connected board"), content);
    auto *nv = new QVBoxLayout(invite);
    hubInviteFriendIdEdit = shortEdit("hubInviteFriendIdEdit", tr("Paste your friend's ID here"), invite);
    nv->addWidget(hubInviteFriendIdEdit);
    hubInviteFriendCode = wrapped(QString(), invite, Qt::RichText);
    hubInviteFriendCode->setObjectName(QStringLiteral("hubInviteFriendCode"));
    nv->addWidget(hubInviteFriendCode);
    hubInviteButton = button("hubInviteButton", tr("Invite"), invite);
    hubInviteButton->setEnabled(false);
    nv->addWidget(hubInviteButton);
    hubInviteStatus = wrapped(QString(), invite);
    hubInviteStatus->setObjectName(QStringLiteral("hubInviteStatus"));
    nv->addWidget(hubInviteStatus);
    hubInviteOutEdit = shortEdit("hubInviteOutEdit", QString(), invite);
    hubInviteOutEdit->setReadOnly(true);
    // Hidden until hubInviteReady has an invite to show. hubInviteClicked hides it again when a
    // new invite is started.
    hubInviteOutEdit->hide();
    nv->addWidget(hubInviteOutEdit);
    hubInviteOutCode = wrapped(QString(), invite, Qt::RichText);
    hubInviteOutCode->setObjectName(QStringLiteral("hubInviteOutCode"));
    nv->addWidget(hubInviteOutCode);
    auto *copyInvite = button("hubCopyInviteButton", tr("Copy invite"), invite);
    copyInvite->hide();
    nv->addWidget(copyInvite);
    layout->addWidget(invite);

    auto *tools = new QGroupBox(tr("Who can connect to the connected board"), content);
    auto *tv = new QVBoxLayout(tools);
    hubToolList = new QListWidget(tools);
    hubToolList->setObjectName(QStringLiteral("hubToolList"));
    hubToolList->setMaximumHeight(140);
    tv->addWidget(hubToolList);
    auto *toolRow = new QHBoxLayout();
    auto *ask = button("hubToolListRefreshButton", tr("Ask the board"), tools);
    auto *remove = button("hubToolRemoveButton", tr("Remove"), tools);
    toolRow->addWidget(ask);
    toolRow->addWidget(remove);
    tv->addLayout(toolRow);
    layout->addWidget(tools);

    connect(copyId, &QPushButton::clicked, this, [this] {
        if (mHub) {
            QGuiApplication::clipboard()->setText(mHub->hubFriendId());
        }
    });
    connect(hubAcceptInviteButton, &QPushButton::clicked, this, &PageConnection::hubAcceptClicked);
    connect(hubAcceptInviteEdit, &QPlainTextEdit::textChanged, this, &PageConnection::invitePreview);
    connect(hubInviteButton, &QPushButton::clicked, this, &PageConnection::hubInviteClicked);
    connect(hubInviteFriendIdEdit, &QPlainTextEdit::textChanged, this, &PageConnection::friendIdCheck);
    connect(copyInvite, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(hubInviteOutEdit->toPlainText()); });
    // The copy button is a local variable with no member, so it is shown from its own lambda.
    // Using the button as the context object ends the connection when the button is destroyed.
    connect(mHub, &HubPageAccess::hubInviteReady, copyInvite, [copyInvite] { copyInvite->show(); });
    connect(mHub, &HubPageAccess::hubInviteReady, this, &PageConnection::hubInviteReady);
    connect(ask, &QPushButton::clicked, this, [this] { hubAskToolList(false); });
    connect(remove, &QPushButton::clicked, this, &PageConnection::hubRemoveToolClicked);
    connect(mHub, &HubPageAccess::hubToolListRx, this, &PageConnection::hubToolListRx);
    connect(mHub, &HubPageAccess::hubToolRemoved, this, &PageConnection::hubToolRemovedResult);
    // A new link asks the board for its tool list without being told to, but only while the page
    // is visible. The request is quiet, so a board that does not know the command causes no error
    // text merely by being connected.
    connect(mKelb, &KelbInterface::portConnectedChanged, this, [this] {
        if (isVisible() && mKelb && mKelb->isPortConnected()) {
            hubAskToolList(true);
        }
    });
}

// Runs on each edit of the invite box and sets both the button and the hint. An empty map means
// the text is not a readable invite. There are three outcomes: no text clears the hint, a readable
// invite shows its name and check code, and anything else says it is not whole yet.
void PageConnection::invitePreview()
{
    const QString text = hubAcceptInviteEdit->toPlainText();
    const QVariantMap map = mHub ? mHub->hubPreviewInvite(text) : QVariantMap();
    hubAcceptInviteButton->setEnabled(!map.isEmpty());
    if (text.trimmed().isEmpty()) {
        hubAcceptInviteInfo->clear();
    } else if (!map.isEmpty()) {
        // Both values go into one arg call, which replaces the two places in a single pass. With
        // chained calls, a device name containing "%2" would be filled with the check code. The
        // escaping is needed because the label is rich text and the name comes from the invite.
        hubAcceptInviteInfo->setText(tr("An invite to <b>%1</b>. Its check code is <b>%2</b>: the owner's app shows "
                                        "the same code. Compare them before accepting.")
                                         .arg(map.value(QStringLiteral("name")).toString().toHtmlEscaped(),
                                              map.value(QStringLiteral("checkCode")).toString().toHtmlEscaped()));
    } else {
        hubAcceptInviteInfo->setText(tr("That is not a whole invite yet."));
    }
}

void PageConnection::hubAcceptClicked()
{
    if (!mHub) {
        return;
    }
    if (mHub->hubAcceptInvite(hubAcceptInviteEdit->toPlainText(), QString())) {
        // Clearing the box fires textChanged, so invitePreview runs and removes the hint as well.
        // A rejected invite stays in the box for another try.
        hubAcceptInviteEdit->clear();
        hubRefreshDevices();
    }
}

// The counterpart of invitePreview for the board's owner. An empty check code means the ID could
// not be read, which keeps the invite button disabled. The code is shown so that the two people
// can compare it over another channel, such as a phone call.
void PageConnection::friendIdCheck()
{
    const QString text = hubInviteFriendIdEdit->toPlainText();
    const QString code = mHub ? mHub->hubFriendIdCheckCode(text) : QString();
    hubInviteButton->setEnabled(!code.isEmpty());
    if (text.trimmed().isEmpty()) {
        hubInviteFriendCode->clear();
    } else if (!code.isEmpty()) {
        hubInviteFriendCode->setText(tr("Ask your friend to read you their check code. It must be <b>%1</b>; if it "
                                        "is not, the ID was changed on the way and is not theirs.")
                                         .arg(code.toHtmlEscaped()));
    } else {
        hubInviteFriendCode->setText(tr("That is not a whole friend ID yet."));
    }
}

// Starts an invite for the friend ID in the box, using the name and relay fields of the pairing
// group. The invite text arrives through hubInviteReady and the final message through
// hubPairingFinished.
void PageConnection::hubInviteClicked()
{
    if (!mHub) {
        return;
    }
    QString name = hubPairNameEdit->text().trimmed();
    if (name.isEmpty()) {
        name = QStringLiteral("Board");
    }
    // The earlier invite is emptied and hidden first, so it cannot be mistaken for the new one
    // while that is being made or if it fails.
    hubInviteOutEdit->clear();
    hubInviteOutEdit->hide();
    hubInviteOutCode->clear();
    hubInviteStatus->setText(tr("Starting..."));
    // The flag follows the start result. If it were left set after a refused start, the result of
    // the next ordinary pairing would be shown in the invite box.
    hubInviteRunning = mHub->hubStartInvite(hubInviteFriendIdEdit->toPlainText(), name,
                                            hubRelayHostEdit->text().trimmed(), hubRelayPortBox->value());
    if (hubInviteRunning) {
        hubInviteButton->setEnabled(false);
    } else {
        hubInviteStatus->clear();
    }
}

// Shows the finished invite with the code the friend's app will display. The invite goes into a
// plain text box unchanged, while the code sits in a rich text label and is escaped.
void PageConnection::hubInviteReady(QString inviteText, QString deviceCode)
{
    hubInviteOutEdit->setPlainText(inviteText);
    hubInviteOutEdit->show();
    hubInviteOutCode->setText(tr("Send this to your friend. Their app will show <b>%1</b> for this board; read it to "
                                 "them so they know the invite is yours.")
                                  .arg(deviceCode.toHtmlEscaped()));
}

// Asks the connected board who may connect; hubToolListRx handles the answer. With quiet set, a
// missing answer leaves the list empty without a message. The list is cleared at once, so entries
// from an earlier board do not stay while the request is under way.
void PageConnection::hubAskToolList(bool quiet)
{
    if (!hubToolList || !mHub) {
        return;
    }
    hubToolListQuiet = quiet;
    hubToolList->clear();
    mHub->hubRequestToolList();
}

void PageConnection::hubToolListRx(QVariantList tools, bool ok)
{
    if (!hubToolList) {
        return;
    }
    // Cleared again on arrival, because two requests sent close together bring two answers, and
    // the second would otherwise be added below the first.
    hubToolList->clear();
    // The flag is copied and reset before use, so a quiet request silences one answer only.
    const bool quiet = hubToolListQuiet;
    hubToolListQuiet = false;
    if (ok) {
        for (const QVariant &v : tools) {
            const QVariantMap t = v.toMap();
            // The row is the role and the check code, for instance "Owner, this computer -- "
            // followed by the code. The fingerprint in Qt::UserRole is what hubRemoveToolClicked
            // sends to the board, and its readable form is the tooltip.
            QString role
                = t.value(QStringLiteral("isFriend")).toBool() ? QStringLiteral("Friend") : QStringLiteral("Owner");
            if (t.value(QStringLiteral("isThis")).toBool()) {
                role += QStringLiteral(", this computer");
            }
            auto *item = new QListWidgetItem(
                QStringLiteral("%1 -- %2").arg(role, t.value(QStringLiteral("checkCode")).toString()));
            item->setData(Qt::UserRole, t.value(QStringLiteral("fingerprint")).toString());
            item->setToolTip(t.value(QStringLiteral("fingerprintText")).toString());
            hubToolList->addItem(item);
        }
    } else if (!quiet) {
        hubToolList->addItem(tr("The board did not answer. Firmware older than friend invites will not."));
    }
}

void PageConnection::hubRemoveToolClicked()
{
    QListWidgetItem *item = hubToolList ? hubToolList->currentItem() : nullptr;
    if (!item || !mHub) {
        return;
    }
    const QString fp = item->data(Qt::UserRole).toString();
    // The "did not answer" row has no stored fingerprint, so pressing Remove on it ends here.
    if (fp.isEmpty()) {
        return;
    }
    // The fingerprint was copied above because the list can be rebuilt, and the item deleted,
    // while the question is open. mHub is tested once more after the answer for the same kind of
    // reason. Plain text format keeps the row's text from being read as markup.
    if (AskUser::current()->question(
            this, AskUser::Icon::Question, tr("Remove"),
            tr("Remove %1 from the board? They will not be able to connect until they are invited or "
               "paired again.")
                .arg(item->text()),
            AskUser::Yes | AskUser::No, AskUser::NoButton, Qt::PlainText)
            == AskUser::Yes
        && mHub) {
        mHub->hubRemoveTool(fp);
    }
}

// The list is asked for again after a refusal as well as a success, so what is shown comes from
// the board and not from an assumption about what was removed.
void PageConnection::hubToolRemovedResult(bool ok)
{
    if (!ok) {
        AskUser::current()->question(
            this, AskUser::Icon::Warning, tr("Remove"),
            tr("The board did not remove it. The last owner cannot be removed, and a friend cannot "
               "remove anyone."),
            AskUser::Ok, AskUser::NoButton, Qt::PlainText);
    }
    hubAskToolList(false);
}

// Builds the network tab once, with netStatusTab as the "already built" mark. mKelb has to be set,
// since its signals and those of its command object are connected here.
void PageConnection::setupNetStatusTab()
{
    if (netStatusTab || !mKelb) {
        return;
    }
    netStatusTab = new QWidget();
    netStatusTab->setObjectName(QStringLiteral("netStatusTab"));
    auto *v = new QVBoxLayout(netStatusTab);
    v->addWidget(wrapped(tr("How the connected KELB Vorarir reaches the network: its WiFi, the hub session, and its "
                            "cellular modem if it has one. Other devices don't answer."),
                         netStatusTab));
    netStatusText = new QLabel(tr("Not connected."), netStatusTab);
    netStatusText->setObjectName(QStringLiteral("netStatusText"));
    // The status is the board's own text.
    netStatusText->setTextFormat(Qt::PlainText);
    netStatusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A fixed-width font keeps columns in the status text lined up.
    netStatusText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    v->addWidget(netStatusText);
    auto *row = new QHBoxLayout();
    auto *refresh = button("netStatusRefreshButton", tr("Refresh"), netStatusTab);
    row->addWidget(refresh);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
    tabWidget->addTab(netStatusTab, tr("Device Network"));

    // The timer runs for the life of the page, whether or not a board is connected. netStatusPoll
    // decides at each tick if there is anything to ask, so nothing has to start or stop the timer
    // when links or tabs change.
    mNetStatusTimer = new QTimer(this);
    mNetStatusTimer->setInterval(kNetStatusPollMs);
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (mKelb && mKelb->isPortConnected()) {
            mKelb->commands()->getNetStatus();
        }
    });
    // Each reply replaces the whole text, whether it was caused by the timer, the refresh button,
    // a tab change or a new link.
    connect(mKelb->commands(), &Commands::netStatusRx, this,
            [this](QVariantMap status) { netStatusText->setText(Commands::netStatusText(status)); });
    connect(mKelb, &KelbInterface::portConnectedChanged, this, &PageConnection::netStatusLinkChanged);
    connect(mNetStatusTimer, &QTimer::timeout, this, &PageConnection::netStatusPoll);
    // Turning to the tab polls immediately; otherwise the first status could take up to the full
    // 5000 ms interval to be requested.
    connect(tabWidget, &QTabWidget::currentChanged, this, &PageConnection::netStatusPoll);
    mNetStatusTimer->start();
}

// Sends a request only with an open port and this tab in front, which keeps the link free of
// status traffic nobody is looking at. It compares the widget and not an index, so the order of
// the tabs does not matter.
void PageConnection::netStatusPoll()
{
    if (mKelb && mKelb->isPortConnected() && tabWidget->currentWidget() == netStatusTab) {
        mKelb->commands()->getNetStatus();
    }
}

void PageConnection::netStatusLinkChanged()
{
    if (!mKelb) {
        return;
    }
    const bool open = mKelb->isPortConnected();
    // The old text is replaced on both opening and closing, so one board's status is not left
    // standing for the next. On a device that does not answer, "Asking..." simply remains.
    netStatusText->setText(open ? tr("Asking...") : tr("Not connected."));
    // With another tab in front the request is left to netStatusPoll, which runs when the user
    // turns to this one.
    if (open && tabWidget->currentWidget() == netStatusTab) {
        mKelb->commands()->getNetStatus();
    }
}
