#pragma once

#include "announceddevices.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

class HubPageAccess;
class KelbInterface;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class UdpServerSimple;

// The page that opens and closes every link, runs the bridge servers, lists
// tools announced on the local network, chooses CAN forwarding, keeps the
// paired controllers and the hub pairings, and shows a bridge board's network.
// It keeps no link state of its own: a 20 ms tick mirrors the connection
// manager into the form.
class PageConnection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDetectionPort = 65109;
    static constexpr int kDetectTimeoutMs = 3000;
    // More announcing tools than fit on a local network's screen are noise.
    static constexpr int kMaxDetected = AnnouncedDevices::kMaxDevices;
    static constexpr int kNetStatusPollMs = 5000;

    explicit PageConnection(QWidget *parent = nullptr);
    ~PageConnection() override;

    void setKelb(KelbInterface *kelb);
    // The port is the product's unless a test needs another one.
    void startDetection(int port = kDetectionPort);
    // Replaces the hub operations before setKelb (tests script them); the
    // page takes ownership.
    void setHubAccess(HubPageAccess *access);
    HubPageAccess *hubAccess() const { return mHub; }

protected:
    void showEvent(QShowEvent *event) override;
    // Turns to the tab of the link in use, when one is.
    void showLinkTab();

private slots:
    void timerSlot();
    void bleScanDone(QVariantMap devs, bool done);
    void pingCanRx(QList<int> devs, bool isTimeout);
    void CANbusNewNode(int node);
    void CANbusInterfaceListUpdated();
    void pairingListUpdated();
    void on_serialRefreshButton_clicked();
    void on_serialDisconnectButton_clicked();
    void on_serialConnectButton_clicked();
    void on_CANbusScanButton_clicked();
    void on_CANbusDisconnectButton_clicked();
    void on_CANbusConnectButton_clicked();
    void on_tcpDisconnectButton_clicked();
    void on_udpDisconnectButton_clicked();
    void on_tcpConnectButton_clicked();
    void on_udpConnectButton_clicked();
    void on_helpButton_clicked();
    void on_canFwdButton_clicked();
    void on_autoConnectButton_clicked();
    void on_bleScanButton_clicked();
    void on_bleDisconnectButton_clicked();
    void on_bleConnectButton_clicked();
    void on_bleSetNameButton_clicked();
    void on_canFwdBox_activated(int index);
    void on_canRefreshButton_clicked();
    void on_canDefaultButton_clicked();
    void on_pairConnectedButton_clicked();
    void on_addConnectedButton_clicked();
    void on_addUuidButton_clicked();
    void on_unpairButton_clicked();
    void on_deletePairedButton_clicked();
    void on_clearPairedButton_clicked();
    void on_tcpServerEnableBox_toggled(bool isEnabled);
    void on_udpServerEnableBox_toggled(bool isEnabled);
    void on_tcpDetectConnectButton_clicked();
    void on_tcpDetectDisconnectButton_clicked();
    void on_tcpHubConnectButton_clicked();
    void on_tcpHubDisconnectButton_clicked();
    void on_hubDefaultButton_clicked();
    void on_virtualConnectButton_clicked();
    void on_virtualDisconnectButton_clicked();
    void hubRefreshDevices();
    void hubConnectClicked();
    void hubForgetClicked();
    void hubPairClicked();
    void hubPairingProgress(QString message);
    void hubPairingFinished(bool ok, QString message, QString fingerprint);
    void hubAcceptClicked();
    void hubInviteClicked();
    void hubInviteReady(QString inviteText, QString deviceCode);
    void hubRemoveToolClicked();
    void hubToolListRx(QVariantList tools, bool ok);
    void hubAskToolList(bool quiet);

private:
    void buildForm();
    QWidget *buildSerialTab();
    QWidget *buildCanBusTab();
    QWidget *buildTcpTab();
    QWidget *buildUdpTab();
    QWidget *buildBleTab();
    QWidget *buildTcpHubTab();
    QWidget *buildVirtualTab();
    QWidget *buildCanForwardGroup();
    void setupHubTab();
    void setupHubFriendBoxes(QWidget *content, QVBoxLayout *layout);
    void setupNetStatusTab();
    void hubTabShown(int index);
    void hubToolRemovedResult(bool ok);
    void invitePreview();
    void friendIdCheck();
    void netStatusPoll();
    void netStatusLinkChanged();
    void datagramReceived(const QByteArray &data);
    void disconnectShared();
    void serverTexts(bool running, bool clientConnected, const QString &clientIp, QSpinBox *portBox,
                     QPlainTextEdit *addresses, QPlainTextEdit *clients);
    // Asks before a bridge server opens the board to the network.
    bool confirmServer(const QString &title);
    void syncDetected();

    QPointer<KelbInterface> mKelb;
    QTimer *mTimer = nullptr;
    UdpServerSimple *mDetectServer = nullptr;
    AnnouncedDevices *mAnnounced = nullptr;
    HubPageAccess *mHub = nullptr;

    // The generated part of the form.
    QTabWidget *tabWidget = nullptr;
    QComboBox *serialPortBox = nullptr;
    QSpinBox *serialBaudBox = nullptr;
    QComboBox *CANbusInterfaceBox = nullptr;
    QComboBox *CANbusTargetIdBox = nullptr;
    QSpinBox *CANbusBitrateBox = nullptr;
    QPushButton *CANbusScanButton = nullptr;
    QLineEdit *tcpServerEdit = nullptr;
    QSpinBox *tcpPortBox = nullptr;
    QComboBox *tcpDetectBox = nullptr;
    QCheckBox *tcpServerEnableBox = nullptr;
    QSpinBox *tcpServerPortBox = nullptr;
    QPlainTextEdit *tcpServerAddressesEdit = nullptr;
    QPlainTextEdit *tcpServerClientsEdit = nullptr;
    QLineEdit *udpServerEdit = nullptr;
    QSpinBox *udpPortBox = nullptr;
    QCheckBox *udpServerEnableBox = nullptr;
    QSpinBox *udpServerPortBox = nullptr;
    QPlainTextEdit *udpServerAddressesEdit = nullptr;
    QPlainTextEdit *udpServerClientsEdit = nullptr;
    QComboBox *bleDevBox = nullptr;
    QPushButton *bleScanButton = nullptr;
    QLineEdit *bleNameEdit = nullptr;
    QListWidget *pairedListWidget = nullptr;
    QLineEdit *tcpHubServerEdit = nullptr;
    QSpinBox *tcpHubPortBox = nullptr;
    QLineEdit *tcpHubKelbIdLineEdit = nullptr;
    QLineEdit *tcpHubKelbPasswordLineEdit = nullptr;
    QRadioButton *hubClientButton = nullptr;
    QComboBox *canFwdBox = nullptr;
    QPushButton *canRefreshButton = nullptr;
    QPushButton *canFwdButton = nullptr;
    QLabel *statusLabel = nullptr;

    // The hub tab.
    QListWidget *hubDeviceList = nullptr;
    QLineEdit *hubPairNameEdit = nullptr;
    QLineEdit *hubRelayHostEdit = nullptr;
    QSpinBox *hubRelayPortBox = nullptr;
    QCheckBox *hubRegenerateCheck = nullptr;
    QLabel *hubPairStatus = nullptr;
    QLabel *hubIdentityFingerprint = nullptr;
    QPushButton *hubPairButton = nullptr;
    bool hubTabLoaded = false;
    // The CAN box holds the manual list the user asked for, not a scan's answer.
    bool mManualCanList = false;
    int mHubTabIndex = -1;

    // Friends and invites.
    QLabel *hubMyCheckCode = nullptr;
    QPlainTextEdit *hubInviteFriendIdEdit = nullptr;
    QLabel *hubInviteFriendCode = nullptr;
    QPushButton *hubInviteButton = nullptr;
    QLabel *hubInviteStatus = nullptr;
    QPlainTextEdit *hubInviteOutEdit = nullptr;
    QLabel *hubInviteOutCode = nullptr;
    QPlainTextEdit *hubAcceptInviteEdit = nullptr;
    QLabel *hubAcceptInviteInfo = nullptr;
    QPushButton *hubAcceptInviteButton = nullptr;
    QListWidget *hubToolList = nullptr;
    bool hubToolListQuiet = false;
    bool hubInviteRunning = false;

    // Network status.
    QLabel *netStatusText = nullptr;
    QWidget *netStatusTab = nullptr;
    QTimer *mNetStatusTimer = nullptr;
};
