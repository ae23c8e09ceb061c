#include "pageconnection.h"

#include "announceddevices.h"
#include "askuser.h"
#include "autoconnectdialog.h"
#include "bledevice.h"
#include "commands.h"
#include "configparams.h"
#include "helpdialog.h"
#include "hubpageaccess.h"
#include "kelbinterface.h"
#include "signalwait.h"
#include "udpserversimple.h"
#include "utility.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

namespace {

QPushButton *iconButton(QWidget *parent, const char *name, const QString &tip, const char *icon)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setIcon(QIcon(Utility::getIcon(QString::fromLatin1(icon))));
    return b;
}

QPushButton *connectButton(QWidget *parent, const char *name, const QString &tip = QString())
{
    return iconButton(parent, name, tip.isNull() ? PageConnection::tr("Connect") : tip, "icons/Connected-96.png");
}

QPushButton *disconnectButton(QWidget *parent, const char *name, const QString &tip = QString())
{
    return iconButton(parent, name, tip.isNull() ? PageConnection::tr("Disconnect") : tip, "icons/Disconnected-96.png");
}

QSpinBox *portBox(QWidget *parent, const char *name, const QString &prefix, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setPrefix(prefix);
    box->setRange(0, 65535);
    box->setValue(value);
    return box;
}

QPlainTextEdit *readOnlyText(QWidget *parent, const char *name)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

// A dual-stack server reports IPv4 clients as mapped IPv6 addresses; people
// read them as the IPv4 address they are.
QString shownAddress(const QString &address)
{
    const QHostAddress parsed(address);
    bool isV4 = false;
    const quint32 v4 = parsed.toIPv4Address(&isV4);
    return isV4 && parsed.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(v4).toString() : address;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}

PageConnection::PageConnection(QWidget *parent)
    : QWidget(parent)
{
    buildForm();

    mTimer = new QTimer(this);
    mTimer->setInterval(20);
    connect(mTimer, &QTimer::timeout, this, &PageConnection::timerSlot);
    mTimer->start();

    mDetectServer = new UdpServerSimple(this);
    mAnnounced = new AnnouncedDevices(this);
    mAnnounced->setTimeoutMs(kDetectTimeoutMs);
    tabWidget->setTabVisible(1, false);
    connect(mDetectServer, &UdpServerSimple::dataRx, this, &PageConnection::datagramReceived);

    QMetaObject::connectSlotsByName(this);
}

PageConnection::~PageConnection() = default;

void PageConnection::buildForm()
{
    setWindowTitle(tr("Form"));
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setContentsMargins(0, 0, 0, 0);

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->addTab(buildSerialTab(), tr("(USB-)Serial"));
    tabWidget->addTab(buildCanBusTab(), tr("CAN bus"));
    tabWidget->addTab(buildTcpTab(), tr("TCP"));
    tabWidget->addTab(buildUdpTab(), tr("UDP"));
    tabWidget->addTab(buildBleTab(), tr("Bluetooth LE"));
    tabWidget->addTab(buildTcpHubTab(), tr("TCP Hub"));
    tabWidget->addTab(buildVirtualTab(), tr("Virtual VOR"));
    tabWidget->setCurrentIndex(0);
    top->addWidget(tabWidget);

    top->addWidget(buildCanForwardGroup());

    auto *autoConnect = iconButton(this, "autoConnectButton",
                                   tr("Try to automatically connect using the USB connection"), "icons/Wizard-96.png");
    autoConnect->setText(tr("Autoconnect"));
    autoConnect->setIconSize(QSize(45, 45));
    top->addWidget(autoConnect);

    statusLabel = label(this, "statusLabel", QString());
    statusLabel->setAlignment(Qt::AlignCenter);
    // The link text carries names a board or a peer chose.
    statusLabel->setTextFormat(Qt::PlainText);
    top->addWidget(statusLabel);
}

QWidget *PageConnection::buildSerialTab()
{
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto *v = new QVBoxLayout(tab);
    v->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addWidget(label(tab, "label_2", tr("Port")));
    serialPortBox = new QComboBox(tab);
    serialPortBox->setObjectName(QStringLiteral("serialPortBox"));
    serialPortBox->setToolTip(tr("Serial port"));
    serialPortBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(serialPortBox);
    serialBaudBox = new QSpinBox(tab);
    serialBaudBox->setObjectName(QStringLiteral("serialBaudBox"));
    serialBaudBox->setToolTip(tr("Baudrate"));
    serialBaudBox->setPrefix(tr("Baud: "));
    serialBaudBox->setSuffix(tr(" bps"));
    serialBaudBox->setRange(0, 3000000);
    serialBaudBox->setValue(115200);
    row->addWidget(serialBaudBox);
    row->addWidget(iconButton(tab, "serialRefreshButton", tr("Refresh serial port list"), "icons/Refresh-96.png"));
    row->addWidget(disconnectButton(tab, "serialDisconnectButton"));
    row->addWidget(connectButton(tab, "serialConnectButton"));
    v->addLayout(row);
    v->addStretch(1);
    return tab;
}

QWidget *PageConnection::buildCanBusTab()
{
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab_4"));
    auto *v = new QVBoxLayout(tab);
    v->setObjectName(QStringLiteral("verticalLayout_7"));
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_7"));
    row->addWidget(label(tab, "label_6", tr("Interface")));
    CANbusInterfaceBox = new QComboBox(tab);
    CANbusInterfaceBox->setObjectName(QStringLiteral("CANbusInterfaceBox"));
    CANbusInterfaceBox->setToolTip(tr("CAN bus interfaces detected"));
    row->addWidget(CANbusInterfaceBox);
    row->addWidget(label(tab, "label_5", tr("KELB ID")));
    CANbusTargetIdBox = new QComboBox(tab);
    CANbusTargetIdBox->setObjectName(QStringLiteral("CANbusTargetIdBox"));
    CANbusTargetIdBox->setToolTip(tr("Discovered KELB nodes in the bus"));
    row->addWidget(CANbusTargetIdBox);
    CANbusBitrateBox = new QSpinBox(tab);
    CANbusBitrateBox->setObjectName(QStringLiteral("CANbusBitrateBox"));
    CANbusBitrateBox->setToolTip(
        tr("This configuration is not supported by the socketcan backend. However it is possible to set the rate "
           "when configuring the CAN network interface using the ip link command."));
    CANbusBitrateBox->setPrefix(tr("Bit rate: "));
    CANbusBitrateBox->setSuffix(tr(" kbit/s"));
    CANbusBitrateBox->setRange(0, 1000);
    CANbusBitrateBox->setValue(500);
    CANbusBitrateBox->setEnabled(false);
    CANbusBitrateBox->setFocusPolicy(Qt::WheelFocus);
    row->addWidget(CANbusBitrateBox);
    CANbusScanButton
        = iconButton(tab, "CANbusScanButton", tr("Discover KELB nodes in the CAN bus"), "icons/Refresh-96.png");
    CANbusScanButton->setText(tr("Scan"));
    row->addWidget(CANbusScanButton);
    row->addWidget(disconnectButton(tab, "CANbusDisconnectButton"));
    row->addWidget(connectButton(tab, "CANbusConnectButton", tr("Connect to a KELB node")));
    v->addLayout(row);
    v->addStretch(1);
    return tab;
}

QWidget *PageConnection::buildTcpTab()
{
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab_2"));
    auto *v = new QVBoxLayout(tab);
    v->setObjectName(QStringLiteral("verticalLayout_3"));

    auto *client = new QGroupBox(tr("TCP Client"), tab);
    client->setObjectName(QStringLiteral("groupBox_3"));
    auto *grid = new QGridLayout(client);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->addWidget(label(client, "label", tr("Address")), 0, 0);
    tcpServerEdit = new QLineEdit(QStringLiteral("127.0.0.1"), client);
    tcpServerEdit->setObjectName(QStringLiteral("tcpServerEdit"));
    grid->addWidget(tcpServerEdit, 0, 1);
    tcpPortBox = portBox(client, "tcpPortBox", tr("Port: "), 65102);
    grid->addWidget(tcpPortBox, 0, 2);
    grid->addWidget(disconnectButton(client, "tcpDisconnectButton"), 0, 3);
    grid->addWidget(connectButton(client, "tcpConnectButton"), 0, 4);
    grid->addWidget(label(client, "label_8", tr("Detected Devices")), 1, 0);
    tcpDetectBox = new QComboBox(client);
    tcpDetectBox->setObjectName(QStringLiteral("tcpDetectBox"));
    grid->addWidget(tcpDetectBox, 1, 1, 1, 2);
    grid->addWidget(disconnectButton(client, "tcpDetectDisconnectButton", QString(QLatin1String(""))), 1, 3);
    grid->addWidget(connectButton(client, "tcpDetectConnectButton", QString(QLatin1String(""))), 1, 4);
    v->addWidget(client);

    auto *server = new QGroupBox(tr("TCP Server"), tab);
    server->setObjectName(QStringLiteral("tcpServerBox"));
    auto *sv = new QVBoxLayout(server);
    sv->setObjectName(QStringLiteral("verticalLayout_8"));
    auto *r1 = new QHBoxLayout();
    r1->setObjectName(QStringLiteral("horizontalLayout_9"));
    tcpServerEnableBox = new QCheckBox(tr("Enable TCP Server"), server);
    tcpServerEnableBox->setObjectName(QStringLiteral("tcpServerEnableBox"));
    r1->addWidget(tcpServerEnableBox);
    tcpServerPortBox = portBox(server, "tcpServerPortBox", tr("TCP Port: "), 65102);
    r1->addWidget(tcpServerPortBox);
    sv->addLayout(r1);
    auto *r2 = new QHBoxLayout();
    r2->setObjectName(QStringLiteral("horizontalLayout_8"));
    tcpServerAddressesEdit = readOnlyText(server, "tcpServerAddressesEdit");
    tcpServerClientsEdit = readOnlyText(server, "tcpServerClientsEdit");
    r2->addWidget(tcpServerAddressesEdit);
    r2->addWidget(tcpServerClientsEdit);
    sv->addLayout(r2);
    v->addWidget(server);
    return tab;
}

QWidget *PageConnection::buildUdpTab()
{
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab_5"));
    auto *v = new QVBoxLayout(tab);
    v->setObjectName(QStringLiteral("verticalLayout_10"));

    auto *client = new QGroupBox(tr("UDP Client"), tab);
    client->setObjectName(QStringLiteral("groupBox_4"));
    auto *row = new QHBoxLayout(client);
    row->setObjectName(QStringLiteral("horizontalLayout_10"));
    row->addWidget(label(client, "label_7", tr("Address")));
    udpServerEdit = new QLineEdit(QStringLiteral("127.0.0.1"), client);
    udpServerEdit->setObjectName(QStringLiteral("udpServerEdit"));
    row->addWidget(udpServerEdit);
    udpPortBox = portBox(client, "udpPortBox", tr("Port: "), 65102);
    row->addWidget(udpPortBox);
    row->addWidget(disconnectButton(client, "udpDisconnectButton"));
    row->addWidget(connectButton(client, "udpConnectButton"));
    v->addWidget(client);

    auto *server = new QGroupBox(tr("UDP Server"), tab);
    server->setObjectName(QStringLiteral("tcpServerBox_2"));
    auto *sv = new QVBoxLayout(server);
    sv->setObjectName(QStringLiteral("verticalLayout_9"));
    auto *r1 = new QHBoxLayout();
    r1->setObjectName(QStringLiteral("horizontalLayout_11"));
    udpServerEnableBox = new QCheckBox(tr("Enable UDP Server"), server);
    udpServerEnableBox->setObjectName(QStringLiteral("udpServerEnableBox"));
    r1->addWidget(udpServerEnableBox);
    udpServerPortBox = portBox(server, "udpServerPortBox", tr("UDP Port: "), 65102);
    r1->addWidget(udpServerPortBox);
    sv->addLayout(r1);
    auto *r2 = new QHBoxLayout();
    r2->setObjectName(QStringLiteral("horizontalLayout_12"));
    udpServerAddressesEdit = readOnlyText(server, "udpServerAddressesEdit");
    udpServerClientsEdit = readOnlyText(server, "udpServerClientsEdit");
    r2->addWidget(udpServerAddressesEdit);
    r2->addWidget(udpServerClientsEdit);
    sv->addLayout(r2);
    v->addWidget(server);
    return tab;
}

QWidget *PageConnection::buildBleTab()
{
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab_3"));
    auto *v = new QVBoxLayout(tab);
    v->setObjectName(QStringLiteral("verticalLayout_4"));
    auto *r1 = new QHBoxLayout();
    r1->setObjectName(QStringLiteral("horizontalLayout_4"));
    r1->addWidget(label(tab, "label_3", tr("BLE Device")));
    bleDevBox = new QComboBox(tab);
    bleDevBox->setObjectName(QStringLiteral("bleDevBox"));
    bleDevBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    r1->addWidget(bleDevBox);
    bleScanButton = iconButton(tab, "bleScanButton", QString(), "icons/Refresh-96.png");
    r1->addWidget(bleScanButton);
    r1->addWidget(disconnectButton(tab, "bleDisconnectButton"));
    r1->addWidget(connectButton(tab, "bleConnectButton"));
    v->addLayout(r1);
    auto *r2 = new QHBoxLayout();
    r2->setObjectName(QStringLiteral("horizontalLayout_5"));
    r2->addWidget(label(tab, "label_4", tr("Set Device Name")));
    bleNameEdit = new QLineEdit(tab);
    bleNameEdit->setObjectName(QStringLiteral("bleNameEdit"));
    r2->addWidget(bleNameEdit);
    auto *setName = iconButton(tab, "bleSetNameButton", QString(), "icons/Ok-96.png");
    setName->setText(tr("Set"));
    r2->addWidget(setName);
    v->addLayout(r2);

    auto *paired = new QGroupBox(tr("KELB Devices"), tab);
    paired->setObjectName(QStringLiteral("groupBox_2"));
    auto *pv = new QVBoxLayout(paired);
    pv->setObjectName(QStringLiteral("verticalLayout_6"));
    auto *prow = new QHBoxLayout();
    prow->setObjectName(QStringLiteral("horizontalLayout_6"));
    pairedListWidget = new QListWidget(paired);
    pairedListWidget->setObjectName(QStringLiteral("pairedListWidget"));
    prow->addWidget(pairedListWidget);
    auto *buttons = new QVBoxLayout();
    buttons->setObjectName(QStringLiteral("verticalLayout_5"));
    struct B
    {
        const char *name;
        const char *text;
        const char *tip;
        const char *icon;
    };
    const B defs[] = {
        {"pairConnectedButton", QT_TR_NOOP("Pair"), QT_TR_NOOP("Pair the connected KELB"), "icons/Circled Play-96.png"},
        {"addConnectedButton", QT_TR_NOOP("Add"), QT_TR_NOOP("Add the connected KELB without pairing it."),
         "icons/Plus Math-96.png"},
        {"addUuidButton", QT_TR_NOOP("Add UUID"), QT_TR_NOOP("Manuallt add UUID to this instance of Fernwick Tool"),
         "icons/Plus Math-96.png"},
        {"unpairButton", QT_TR_NOOP("Unpair"),
         QT_TR_NOOP("Unpair this KELB, and make it possible to connect to it from any Fernwick Tool instance."),
         "icons/Restart-96.png"},
        {"deletePairedButton", QT_TR_NOOP("Delete"), nullptr, "icons/Delete-96.png"},
        {"clearPairedButton", QT_TR_NOOP("Clear"), nullptr, "icons/Delete-96.png"},
    };
    for (const B &d : defs) {
        auto *b = iconButton(paired, d.name, d.tip ? tr(d.tip) : QString(), d.icon);
        b->setText(tr(d.text));
        buttons->addWidget(b);
    }
    prow->addLayout(buttons);
    pv->addLayout(prow);
    v->addWidget(paired);
    return tab;
}

QWidget *PageConnection::buildTcpHubTab()
{
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab_6"));
    auto *v = new QVBoxLayout(tab);
    v->setObjectName(QStringLiteral("verticalLayout_11"));
    auto *box = new QGroupBox(tr("Login Details"), tab);
    box->setObjectName(QStringLiteral("groupBox_5"));
    auto *grid = new QGridLayout(box);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->addWidget(label(box, "label_9", tr("Address")), 0, 0);
    tcpHubServerEdit = new QLineEdit(QStringLiteral("127.0.0.1"), box);
    tcpHubServerEdit->setObjectName(QStringLiteral("tcpHubServerEdit"));
    grid->addWidget(tcpHubServerEdit, 0, 1);
    grid->addWidget(iconButton(box, "hubDefaultButton", tr("Restore default"), "icons/Restart-96.png"), 0, 2);
    tcpHubPortBox = portBox(box, "tcpHubPortBox", tr("Port: "), 65101);
    grid->addWidget(tcpHubPortBox, 0, 3);
    grid->addWidget(disconnectButton(box, "tcpHubDisconnectButton"), 0, 4);
    grid->addWidget(connectButton(box, "tcpHubConnectButton"), 0, 5);
    grid->addWidget(label(box, "label_10", tr("KELB ID")), 1, 0);
    tcpHubKelbIdLineEdit = new QLineEdit(box);
    tcpHubKelbIdLineEdit->setObjectName(QStringLiteral("tcpHubKelbIdLineEdit"));
    grid->addWidget(tcpHubKelbIdLineEdit, 1, 1, 1, 2);
    auto *client = new QRadioButton(tr("Client"), box);
    client->setObjectName(QStringLiteral("hubClientButton"));
    client->setChecked(true);
    grid->addWidget(client, 1, 3, 1, 3);
    hubClientButton = client;
    grid->addWidget(label(box, "label_11", tr("Password")), 2, 0);
    tcpHubKelbPasswordLineEdit = new QLineEdit(box);
    tcpHubKelbPasswordLineEdit->setObjectName(QStringLiteral("tcpHubKelbPasswordLineEdit"));
    // A password is not shown to whoever looks at the screen.
    tcpHubKelbPasswordLineEdit->setEchoMode(QLineEdit::Password);
    grid->addWidget(tcpHubKelbPasswordLineEdit, 2, 1, 1, 2);
    auto *server = new QRadioButton(tr("Server"), box);
    server->setObjectName(QStringLiteral("hubServerButton"));
    grid->addWidget(server, 2, 3, 1, 3);
    v->addWidget(box);
    v->addStretch(1);
    return tab;
}

QWidget *PageConnection::buildVirtualTab()
{
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab_7"));
    auto *v = new QVBoxLayout(tab);
    v->setObjectName(QStringLiteral("verticalLayout_virtual"));
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_virtual"));
    auto *info = label(tab, "virtualInfoLabel",
                       tr("A simulated VOR for exploring configurations and packages without hardware. The installed "
                          "package is kept between sessions, while settings are reset when Fernwick Tool is closed. "
                          "There is no motor control and all realtime data is zero."));
    info->setWordWrap(true);
    row->addWidget(info, 1);
    auto *disc = new QPushButton(tab);
    disc->setObjectName(QStringLiteral("virtualDisconnectButton"));
    disc->setToolTip(tr("Disconnect"));
    disc->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Disconnected-96.png"))));
    row->addWidget(disc);
    auto *conn = new QPushButton(tab);
    conn->setObjectName(QStringLiteral("virtualConnectButton"));
    conn->setToolTip(tr("Connect to Virtual VOR"));
    conn->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Connected-96.png"))));
    row->addWidget(conn);
    v->addLayout(row);
    v->addStretch(1);
    return tab;
}

QWidget *PageConnection::buildCanForwardGroup()
{
    auto *group = new QGroupBox(tr("CAN Forward"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto *row = new QHBoxLayout(group);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto *manual = iconButton(group, "canDefaultButton",
                              tr("Populate box without scanning, in case there are problems with scanning or the "
                                 "firmware does not support it."),
                              "icons/Bug-96.png");
    manual->setText(tr("Manual"));
    row->addWidget(manual);
    canRefreshButton = iconButton(group, "canRefreshButton", tr("Scan for CAN devices"), "icons/Refresh-96.png");
    canRefreshButton->setText(tr("Scan"));
    row->addWidget(canRefreshButton);
    canFwdBox = new QComboBox(group);
    canFwdBox->setObjectName(QStringLiteral("canFwdBox"));
    canFwdBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(canFwdBox);
    row->addWidget(iconButton(group, "helpButton", tr("Show help"), "icons/Help-96.png"));
    canFwdButton = new QPushButton(group);
    canFwdButton->setObjectName(QStringLiteral("canFwdButton"));
    canFwdButton->setToolTip(tr("Forward communication over CAN-bus"));
    canFwdButton->setCheckable(true);
    QIcon fwdIcon;
    fwdIcon.addPixmap(Utility::getIcon(QStringLiteral("icons/can_off.png")), QIcon::Normal, QIcon::Off);
    fwdIcon.addPixmap(Utility::getIcon(QStringLiteral("icons/can_on.png")), QIcon::Normal, QIcon::On);
    canFwdButton->setIcon(fwdIcon);
    row->addWidget(canFwdButton);
    return group;
}

void PageConnection::setHubAccess(HubPageAccess *access)
{
    if (mHub == access) {
        return;
    }
    delete mHub;
    mHub = access;
    if (mHub) {
        mHub->setParent(this);
    }
}

void PageConnection::setKelb(KelbInterface *kelb)
{
    mKelb = kelb;
    if (!kelb) {
        return;
    }
    if (!mHub) {
        setHubAccess(new HubPageAccess(kelb, this));
    }
    setupHubTab();
    setupNetStatusTab();
    // A link opened from elsewhere (the command line, another page) turns
    // the page to its tab; one opened while the user looks at the page
    // leaves the tab the user chose.
    connect(kelb, &KelbInterface::portConnectedChanged, this, [this]() {
        if (!isVisible()) {
            showLinkTab();
        }
    });

    tcpServerEdit->setText(kelb->getLastTcpServer());
    tcpPortBox->setValue(kelb->getLastTcpPort());
    udpServerEdit->setText(kelb->getLastUdpServer());
    udpPortBox->setValue(kelb->getLastUdpPort());
    tcpHubServerEdit->setText(kelb->getLastTcpHubServer());
    tcpHubPortBox->setValue(kelb->getLastTcpHubPort());
    tcpHubKelbIdLineEdit->setText(kelb->getLastTcpHubKelbID());
    tcpHubKelbPasswordLineEdit->setText(kelb->getLastTcpHubKelbPass());

    if (BleDevice *ble = kelb->bleDevice()) {
        connect(ble, &BleDevice::scanDone, this, &PageConnection::bleScanDone);
    }
    const QString lastBle = kelb->getLastBleAddr();
    if (!lastBle.isEmpty()) {
        const QString name = kelb->getBleName(lastBle);
        bleDevBox->insertItem(0, name.isEmpty() ? lastBle : name + QStringLiteral(" [") + lastBle + QLatin1Char(']'),
                              lastBle);
    }
    serialBaudBox->setValue(kelb->getLastSerialBaud());

    connect(kelb->commands(), &Commands::pingCanRx, this, &PageConnection::pingCanRx);
    connect(kelb, &KelbInterface::CANbusNewNode, this, &PageConnection::CANbusNewNode);
    connect(kelb, &KelbInterface::CANbusInterfaceListUpdated, this, &PageConnection::CANbusInterfaceListUpdated);
    connect(kelb, &KelbInterface::pairingListUpdated, this, &PageConnection::pairingListUpdated);

    pairingListUpdated();
    on_serialRefreshButton_clicked();
}

void PageConnection::startDetection(int port)
{
    if (!mDetectServer->startServerBroadcast(port)) {
        qWarning() << "Could not listen for device broadcasts on UDP" << port;
    }
}

void PageConnection::datagramReceived(const QByteArray &data)
{
    mAnnounced->takeDatagram(data, mDetectServer->getConnectedClientIp());
    syncDetected();
}

void PageConnection::syncDetected()
{
    const QList<DeviceAnnouncement> devices = mAnnounced->devices();
    auto listed = [&devices](const QString &address) {
        for (const DeviceAnnouncement &d : devices) {
            if (d.address == address) {
                return true;
            }
        }
        return false;
    };
    for (int i = tcpDetectBox->count() - 1; i >= 0; --i) {
        if (!listed(tcpDetectBox->itemData(i).toStringList().value(1))) {
            tcpDetectBox->removeItem(i);
        }
    }
    for (const DeviceAnnouncement &d : devices) {
        const QStringList entry{d.name, d.address, d.port};
        int at = -1;
        for (int i = 0; i < tcpDetectBox->count() && at < 0; ++i) {
            if (tcpDetectBox->itemData(i).toStringList().value(1) == d.address) {
                at = i;
            }
        }
        if (at >= 0) {
            tcpDetectBox->setItemData(at, entry);
        } else {
            tcpDetectBox->addItem(d.name + QStringLiteral(" - ") + d.address + QLatin1Char(':') + d.port, entry);
        }
    }
}

void PageConnection::serverTexts(bool running, bool clientConnected, const QString &clientIp, QSpinBox *portBox,
                                 QPlainTextEdit *addresses, QPlainTextEdit *clients)
{
    QString addrText = QStringLiteral("Server IPs\n");
    QString clientText = QStringLiteral("Connected Clients\n");
    if (running) {
        for (const QVariant &a : Utility::getNetworkAddresses()) {
            addrText += a.toString() + QLatin1Char('\n');
        }
        if (clientConnected) {
            clientText += shownAddress(clientIp);
        }
    } else {
        portBox->setEnabled(true);
    }
    if (addresses->toPlainText() != addrText) {
        addresses->setPlainText(addrText);
    }
    if (clients->toPlainText() != clientText) {
        clients->setPlainText(clientText);
    }
}

void PageConnection::timerSlot()
{
    if (mAnnounced->expire()) {
        syncDetected();
    }

    if (!mKelb) {
        return;
    }
    const QString linkText = mKelb->getConnectedPortName();
    if (statusLabel->text() != linkText) {
        statusLabel->setText(linkText);
    }

    Commands *cmds = mKelb->commands();
    if (canFwdButton->isChecked() != cmds->getSendCan()) {
        canFwdButton->setChecked(cmds->getSendCan());
    }
    if (canFwdBox->count() > 0 && canFwdBox->currentData().toInt() != cmds->getCanSendId()) {
        for (int i = 0; i < canFwdBox->count(); ++i) {
            if (canFwdBox->itemData(i).toInt() == cmds->getCanSendId()) {
                canFwdBox->setCurrentIndex(i);
                break;
            }
        }
    }

    serverTexts(mKelb->tcpServerIsRunning(), mKelb->tcpServerIsClientConnected(), mKelb->tcpServerClientIp(),
                tcpServerPortBox, tcpServerAddressesEdit, tcpServerClientsEdit);
    serverTexts(mKelb->udpServerIsRunning(), mKelb->udpServerIsClientConnected(), mKelb->udpServerClientIp(),
                udpServerPortBox, udpServerAddressesEdit, udpServerClientsEdit);
}

void PageConnection::bleScanDone(QVariantMap devs, bool done)
{
    if (done) {
        bleScanButton->setEnabled(true);
    }
    bleDevBox->clear();
    for (auto it = devs.cbegin(); it != devs.cend(); ++it) {
        const QString addr = it.key();
        const QString stored = mKelb ? mKelb->getBleName(addr) : QString();
        if (!stored.isEmpty()) {
            bleDevBox->insertItem(0, stored + QStringLiteral(" [") + addr + QLatin1Char(']'), addr);
            continue;
        }
        const QString advertised = it.value().toString();
        const QString text = advertised + QStringLiteral(" [") + addr + QLatin1Char(']');
        if (advertised.contains(QStringLiteral("KELB"))) {
            bleDevBox->insertItem(0, text, addr);
        } else {
            bleDevBox->addItem(text, addr);
        }
    }
    bleDevBox->setCurrentIndex(0);
}

void PageConnection::pingCanRx(QList<int> devs, bool isTimeout)
{
    Q_UNUSED(isTimeout)
    canRefreshButton->setEnabled(true);
    // The user asked for the manual list after the scan began: that choice is
    // newer than the scan's answer, so only the next Scan replaces it.
    if (mManualCanList) {
        return;
    }
    canFwdBox->clear();
    for (int dev : devs) {
        canFwdBox->addItem(QStringLiteral("KELB %1").arg(dev), dev);
    }
}

void PageConnection::CANbusNewNode(int node)
{
    CANbusTargetIdBox->addItem(QString::number(node), QString::number(node));
}

void PageConnection::CANbusInterfaceListUpdated()
{
    CANbusInterfaceBox->clear();
    if (!mKelb) {
        return;
    }
    for (const QString &name : mKelb->listCANbusInterfaces()) {
        CANbusInterfaceBox->addItem(name, name);
    }
    CANbusInterfaceBox->setCurrentIndex(0);
}

void PageConnection::on_serialRefreshButton_clicked()
{
    if (!mKelb) {
        return;
    }
    serialPortBox->clear();
    for (const QVariant &v : mKelb->listSerialPorts()) {
        const KSerialInfo_t info = v.value<KSerialInfo_t>();
        serialPortBox->addItem(info.name, info.systemPath);
    }
    serialPortBox->setCurrentIndex(0);
}

void PageConnection::disconnectShared()
{
    if (mKelb) {
        mKelb->disconnectPort();
    }
}

void PageConnection::on_serialDisconnectButton_clicked()
{
    disconnectShared();
}

void PageConnection::on_serialConnectButton_clicked()
{
    if (mKelb) {
        mKelb->connectSerial(serialPortBox->currentData().toString(), serialBaudBox->value());
    }
}

void PageConnection::on_CANbusScanButton_clicked()
{
    if (!mKelb) {
        return;
    }
    CANbusScanButton->setEnabled(false);
    mKelb->connectCANbus(QStringLiteral("socketcan"), CANbusInterfaceBox->currentData().toString(),
                         CANbusBitrateBox->value());
    CANbusTargetIdBox->clear();
    mKelb->scanCANbus();
    CANbusScanButton->setEnabled(true);
}

void PageConnection::on_CANbusDisconnectButton_clicked()
{
    disconnectShared();
}

void PageConnection::on_CANbusConnectButton_clicked()
{
    if (!mKelb) {
        return;
    }
    mKelb->setCANbusReceiverID(CANbusTargetIdBox->currentData().toString().toInt());
    mKelb->connectCANbus(QStringLiteral("socketcan"), CANbusInterfaceBox->currentData().toString(),
                         CANbusBitrateBox->value());
}

void PageConnection::on_tcpDisconnectButton_clicked()
{
    disconnectShared();
}

void PageConnection::on_udpDisconnectButton_clicked()
{
    disconnectShared();
}

void PageConnection::on_tcpConnectButton_clicked()
{
    if (mKelb) {
        mKelb->connectTcp(tcpServerEdit->text(), tcpPortBox->value());
    }
}

void PageConnection::on_udpConnectButton_clicked()
{
    if (mKelb) {
        mKelb->connectUdp(udpServerEdit->text(), udpPortBox->value());
    }
}

void PageConnection::on_helpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("help_can_forward"), true);
    }
}

void PageConnection::on_canFwdButton_clicked()
{
    if (!mKelb) {
        return;
    }
    const bool on = canFwdButton->isChecked();
    if (on && mKelb->commands()->getCanSendId() < 0) {
        mKelb->emitMessageDialog(
            tr("CAN Forward"),
            tr("No CAN device is selected. Click on the refresh button if the selection box is empty."), false, false);
        return;
    }
    mKelb->commands()->setSendCan(on, -1);
}

void PageConnection::on_autoConnectButton_clicked()
{
    if (mKelb) {
        AutoconnectDialog::autoconnectWithProgressDialog(
            mKelb, [this]() { return mKelb->autoconnect(); }, this);
    }
}

void PageConnection::on_bleScanButton_clicked()
{
    if (!mKelb || !mKelb->bleDevice()) {
        return;
    }
    mKelb->bleDevice()->startScan();
    bleScanButton->setEnabled(false);
}

void PageConnection::on_bleDisconnectButton_clicked()
{
    disconnectShared();
}

void PageConnection::on_bleConnectButton_clicked()
{
    if (mKelb && bleDevBox->count() > 0) {
        mKelb->connectBle(bleDevBox->currentData().toString());
    }
}

void PageConnection::on_bleSetNameButton_clicked()
{
    if (!mKelb) {
        return;
    }
    const QString name = bleNameEdit->text();
    const QString addr = bleDevBox->currentData().toString();
    if (name.isEmpty() || addr.isEmpty()) {
        return;
    }
    mKelb->storeBleName(addr, name);
    const int old = bleDevBox->findData(addr);
    if (old >= 0) {
        bleDevBox->removeItem(old);
    }
    bleDevBox->insertItem(0, name + QStringLiteral(" [") + addr + QLatin1Char(']'), addr);
    bleDevBox->setCurrentIndex(0);
}

void PageConnection::on_canFwdBox_activated(int index)
{
    Q_UNUSED(index)
    if (mKelb && canFwdBox->count() > 0) {
        mKelb->commands()->setCanSendId(uint(canFwdBox->currentData().toInt()));
    }
}

void PageConnection::on_canRefreshButton_clicked()
{
    if (!mKelb) {
        return;
    }
    mManualCanList = false;
    canRefreshButton->setEnabled(false);
    mKelb->commands()->pingCan();
}

void PageConnection::on_canDefaultButton_clicked()
{
    mManualCanList = true;
    canFwdBox->clear();
    for (int i = 0; i < 255; ++i) {
        canFwdBox->addItem(QStringLiteral("KELB %1").arg(i), i);
    }
}

void PageConnection::pairingListUpdated()
{
    pairedListWidget->clear();
    if (!mKelb) {
        return;
    }
    const QIcon icon(QPixmap(QStringLiteral("://res/icon.svg")));
    for (const QString &uuid : mKelb->getPairedUuids()) {
        auto *item = new QListWidgetItem(icon, QStringLiteral("UUID: ") + uuid);
        item->setData(Qt::UserRole, uuid);
        pairedListWidget->addItem(item);
    }
    if (pairedListWidget->count() > 0) {
        pairedListWidget->setCurrentRow(0);
    }
}

void PageConnection::on_pairConnectedButton_clicked()
{
    if (!mKelb) {
        return;
    }
    const QString title = tr("Pair KELB");
    if (!mKelb->isPortConnected()) {
        mKelb->emitMessageDialog(title, tr("You are not connected to the KELB. Connect in order to pair it."), false,
                                 false);
        return;
    }
    if (mKelb->commands()->isLimitedMode()) {
        mKelb->emitMessageDialog(title, tr("The firmware must be updated to pair this KELB."), false, false);
        return;
    }
    if (AskUser::current()->question(
            this, AskUser::Icon::Warning, tr("Pair connected KELB"),
            tr("This is going to pair the connected KELB with this instance of Fernwick Tool. "
               "Fernwick Tool instances that are not paired with this KELB will not be able to connect "
               "over bluetooth any more. Continue?"),
            AskUser::Ok | AskUser::Cancel, AskUser::NoButton, Qt::PlainText)
        != AskUser::Ok) {
        return;
    }
    QPointer<KelbInterface> kelb = mKelb;
    const QString uuid = kelb->getConnectedUuid();
    const bool wasListed = !uuid.isEmpty() && kelb->hasPairedUuid(uuid);
    kelb->addPairedUuid(uuid);
    kelb->storeSettings();
    // A board must not be locked to this computer unless this computer
    // really keeps its UUID: the add may have refused it.
    if (uuid.isEmpty() || !kelb->hasPairedUuid(uuid)) {
        return;
    }
    Commands *commands = kelb->commands();
    const bool got
        = SignalWait::wait(kelb->appConfig(), &ConfigParams::updated, 1500, [commands]() { commands->getAppConf(); });
    if (!kelb) {
        return;
    }
    if (!got) {
        if (!wasListed) {
            kelb->deletePairedUuid(uuid);
            kelb->storeSettings();
        }
        kelb->emitMessageDialog(title, tr("The KELB did not send its configuration, so it was not paired."), false,
                                false);
        return;
    }
    kelb->appConfig()->updateParamBool(QStringLiteral("pairing_done"), true);
    kelb->commands()->setAppConf();
}

void PageConnection::on_addConnectedButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        mKelb->emitMessageDialog(tr("Add UUID"), tr("You are not connected to the KELB. Connect in order to add it."),
                                 false, false);
        return;
    }
    mKelb->addPairedUuid(mKelb->getConnectedUuid());
    mKelb->storeSettings();
}

void PageConnection::on_addUuidButton_clicked()
{
    if (!mKelb) {
        return;
    }
    bool ok = false;
    const QString text = AskUser::current()->inputText(this, tr("Add UUID"), tr("UUID:"), &ok);
    if (!ok || !mKelb) {
        return;
    }
    mKelb->addPairedUuid(text);
    mKelb->storeSettings();
}

void PageConnection::on_unpairButton_clicked()
{
    if (!mKelb) {
        return;
    }
    const QString title = tr("Unpair KELB");
    if (!mKelb->isPortConnected()) {
        mKelb->emitMessageDialog(title, tr("You are not connected to the KELB. Connect in order to unpair it."), false,
                                 false);
        return;
    }
    if (mKelb->commands()->isLimitedMode()) {
        mKelb->emitMessageDialog(title, tr("The firmware must be updated on this KELB first."), false, false);
        return;
    }
    if (!pairedListWidget->currentItem()) {
        return;
    }
    if (AskUser::current()->question(this, AskUser::Icon::Warning, tr("Unpair connected KELB"),
                                     tr("This is going to unpair the connected KELB. Continue?"),
                                     AskUser::Ok | AskUser::Cancel, AskUser::NoButton, Qt::PlainText)
        != AskUser::Ok) {
        return;
    }
    QPointer<KelbInterface> kelb = mKelb;
    Commands *commands = kelb->commands();
    const bool got
        = SignalWait::wait(kelb->appConfig(), &ConfigParams::updated, 1500, [commands]() { commands->getAppConf(); });
    if (!kelb || !got) {
        return;
    }
    kelb->appConfig()->updateParamBool(QStringLiteral("pairing_done"), false);
    kelb->commands()->setAppConf();
    kelb->deletePairedUuid(kelb->getConnectedUuid());
    kelb->storeSettings();
}

void PageConnection::on_deletePairedButton_clicked()
{
    if (!mKelb) {
        return;
    }
    QListWidgetItem *item = pairedListWidget->currentItem();
    if (!item) {
        return;
    }
    const QString uuid = item->data(Qt::UserRole).toString();
    if (AskUser::current()->question(
            this, AskUser::Icon::Warning, tr("Delete paired KELB"),
            tr("This is going to delete this KELB from the paired list. If that KELB has the pairing "
               "flag set you won't be able to connect to it over BLE any more. Are you sure?"),
            AskUser::Ok | AskUser::Cancel, AskUser::NoButton, Qt::PlainText)
            == AskUser::Ok
        && mKelb) {
        mKelb->deletePairedUuid(uuid);
        mKelb->storeSettings();
    }
}

void PageConnection::on_clearPairedButton_clicked()
{
    if (!mKelb || !pairedListWidget->currentItem()) {
        return;
    }
    if (AskUser::current()->question(
            this, AskUser::Icon::Warning, tr("Clear paired KELBs"),
            tr("This is going to clear the pairing list of this instance of Fernwick Tool. Are you "
               "sure?"),
            AskUser::Ok | AskUser::Cancel, AskUser::NoButton, Qt::PlainText)
            == AskUser::Ok
        && mKelb) {
        mKelb->clearPairedUuids();
        mKelb->storeSettings();
    }
}

bool PageConnection::confirmServer(const QString &title)
{
    return AskUser::current()->question(
               this, AskUser::Icon::Warning, title,
               tr("Anyone who can reach this port can control the connected board: read and change its "
                  "settings and update its firmware. Only enable the server on a network you trust. "
                  "Continue?"),
               AskUser::Ok | AskUser::Cancel, AskUser::NoButton, Qt::PlainText)
        == AskUser::Ok;
}

void PageConnection::on_tcpServerEnableBox_toggled(bool isEnabled)
{
    if (!mKelb) {
        return;
    }
    if (isEnabled) {
        if (!confirmServer(tr("Start TCP Server"))) {
            const QSignalBlocker block(tcpServerEnableBox);
            tcpServerEnableBox->setChecked(false);
            return;
        }
        mKelb->tcpServerStart(tcpServerPortBox->value());
        tcpServerPortBox->setEnabled(false);
    } else {
        mKelb->tcpServerStop();
    }
}

void PageConnection::on_udpServerEnableBox_toggled(bool isEnabled)
{
    if (!mKelb) {
        return;
    }
    if (isEnabled) {
        if (!confirmServer(tr("Start UDP Server"))) {
            const QSignalBlocker block(udpServerEnableBox);
            udpServerEnableBox->setChecked(false);
            return;
        }
        mKelb->udpServerStart(udpServerPortBox->value());
        udpServerPortBox->setEnabled(false);
    } else {
        mKelb->udpServerStop();
    }
}

void PageConnection::on_tcpDetectConnectButton_clicked()
{
    if (!mKelb || tcpDetectBox->count() == 0) {
        return;
    }
    const QStringList entry = tcpDetectBox->currentData().toStringList();
    if (entry.size() < 3) {
        return;
    }
    bool ok = false;
    int port = entry.at(2).toInt(&ok);
    if (!ok) {
        port = 0;
    }
    mKelb->connectTcp(entry.at(1), port);
}

void PageConnection::on_tcpDetectDisconnectButton_clicked()
{
    disconnectShared();
}

void PageConnection::on_virtualConnectButton_clicked()
{
    if (mKelb) {
        mKelb->connectVirtual();
    }
}

void PageConnection::on_virtualDisconnectButton_clicked()
{
    disconnectShared();
}

void PageConnection::showLinkTab()
{
    if (!mKelb || !mKelb->isPortConnected()) {
        return;
    }
    // The tab of the link in use, by the connection kind the link stored.
    int tab = -1;
    switch (mKelb->getConnectionType()) {
    case 1:
        tab = 0;
        break;
    case 2:
        tab = 1;
        break;
    case 3:
        tab = 2;
        break;
    case 4:
        tab = 4;
        break;
    case 5:
        tab = 3;
        break;
    case 6:
        tab = 5;
        break;
    case 7:
        tab = mHubTabIndex;
        break;
    case 8:
        tab = 6;
        break;
    default:
        break;
    }
    if (tab >= 0 && tab < tabWidget->count() && tabWidget->isTabVisible(tab)) {
        tabWidget->setCurrentIndex(tab);
    }
    // The tab shows where the link in use goes, not what it held before.
    if (mKelb->getConnectionType() == 3) {
        tcpServerEdit->setText(mKelb->getLastTcpServer());
        tcpPortBox->setValue(mKelb->getLastTcpPort());
    } else if (mKelb->getConnectionType() == 5) {
        udpServerEdit->setText(mKelb->getLastUdpServer());
        udpPortBox->setValue(mKelb->getLastUdpPort());
    }
}

void PageConnection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Opened while a link is up, the page shows that link's settings first.
    showLinkTab();
    if (hubToolList && mKelb && mKelb->isPortConnected()) {
        hubAskToolList(true);
    }
}
