#include "virtualkelb.h"

#include "commands.h"
#include "definitionsets.h"
#include "packet.h"

#include <QtCore/QDebug>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

VirtualKelb::VirtualKelb(QObject *parent)
    : QObject(parent)
{
    packet = new Packet(this);

    uuid = QByteArrayLiteral("VIRTUALKELB1");
    hwType = HW_TYPE_KELB;
    const QPair<int, int> fw = DefinitionSets::toolFwVersion();
    fwMajor = fw.first;
    fwMinor = fw.second;

    // The payloads of a read come as one list: a call per frame would cost
    // more than decoding a small one.
    connect(packet, &Packet::packetsReceived, this, [this](const QList<QByteArray> &payloads) {
        for (const QByteArray &payload : payloads) {
            processPacket(payload);
        }
    });
    connect(packet, &Packet::dataToSend, this, [this](QByteArray &data) { emit dataToSend(data); });

    dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/virtual_kelb");

    storageTimer = new QTimer(this);
    storageTimer->setSingleShot(true);
    storageTimer->setInterval(kStorageSaveMs);
    connect(storageTimer, &QTimer::timeout, this, &VirtualKelb::saveStorage);

    loadMainConfigs();
    loadStorage();
}

VirtualKelb::~VirtualKelb()
{
    // Code written within the last second is not lost on quit.
    if (storageTimer->isActive()) {
        storageTimer->stop();
        saveStorage();
    }
}

void VirtualKelb::processData(QByteArray data)
{
    packet->processData(data);
}

void VirtualKelb::resetPacketState()
{
    packet->resetState();

    // Nobody listens any more: the position stream would keep framing
    // replies for a closed link, and the audio tick would run on for a stream
    // whose sender is gone.
    if (posTimer) {
        posTimer->stop();
        posTimer->deleteLater();
        posTimer = nullptr;
    }
    if (audioPlaying) {
        audioPlaying = false;
        audioQueue.clear();
        audioTimer->stop();
    }
}

void VirtualKelb::setIdentity(const QByteArray &uuid12, int type)
{
    uuid = uuid12.left(12).leftJustified(12, '\0');
    hwType = type;
}

void VirtualKelb::sendReply(const KByteArray &reply)
{
    packet->sendPacket(reply);
}

void VirtualKelb::processPacket(QByteArray payload)
{
    KByteArray vb(payload);
    if (vb.isEmpty()) {
        return;
    }

    int id = vb.popFrontUint8();
    // The forms of the update requests sent to every CAN device are answered
    // as the plain ones: this board is the only one on its bus.
    switch (id) {
    case COMM_JUMP_TO_BOOTLOADER_ALL_CAN:
        id = COMM_JUMP_TO_BOOTLOADER;
        break;
    case COMM_ERASE_NEW_APP_ALL_CAN:
        id = COMM_ERASE_NEW_APP;
        break;
    case COMM_WRITE_NEW_APP_DATA_ALL_CAN:
        id = COMM_WRITE_NEW_APP_DATA;
        break;
    case COMM_WRITE_NEW_APP_DATA_ALL_CAN_LZO:
        id = COMM_WRITE_NEW_APP_DATA_LZO;
        break;
    default:
        break;
    }

    KByteArray reply;
    reply.appendUint8(quint8(id));

    bool send = false;
    switch (id) {
    case COMM_GET_FW_VERSION:
        send = answerFirmwareVersion(reply);
        break;
    case COMM_JUMP_TO_BOOTLOADER:
    case COMM_REBOOT:
        reboot();
        break;
    case COMM_GET_VALUES:
    case COMM_GET_VALUES_SETUP:
    case COMM_GET_VALUES_SELECTIVE:
    case COMM_GET_VALUES_SETUP_SELECTIVE:
    case COMM_GET_IMU_DATA:
    case COMM_GET_STATS:
        send = answerValues(id, vb, reply);
        break;
    case COMM_SET_DUTY_CYCLE:
    case COMM_SET_CURRENT:
    case COMM_SET_CURRENT_BRAKE:
    case COMM_SET_RPM:
    case COMM_SET_POS:
    case COMM_SET_HANDBRAKE:
        // Set-points are taken and change nothing that is reported.
        break;
    case COMM_SET_DETECT:
        setPositionStream(vb);
        break;
    case COMM_SET_MCCONF:
    case COMM_GET_MCCONF:
    case COMM_GET_MCCONF_DEFAULT:
    case COMM_SET_APP_CONF:
    case COMM_GET_APP_CONF:
    case COMM_GET_APP_CONF_DEFAULT:
    case COMM_SET_APP_CONF_NO_STORE:
        send = answerConfig(id, vb, reply);
        break;
    case COMM_SET_MCCONF_TEMP:
    case COMM_SET_MCCONF_TEMP_SETUP:
        send = answerTempLimits(vb, reply, id == COMM_SET_MCCONF_TEMP_SETUP);
        break;
    case COMM_SET_BATTERY_CUT:
        send = answerBatteryCut(vb, reply);
        break;
    case COMM_DETECT_ALL_FOC:
        send = answerDetectAllFoc(vb, reply);
        break;
    case COMM_SEND_TERMINAL_CMD:
    case COMM_SEND_TERMINAL_CMD_SYNC:
        send = answerTerminal(vb, reply);
        break;
    case COMM_CUSTOM_CONFIG_GET_CHUNK:
    case COMM_CUSTOM_CONFIG_GET:
    case COMM_CUSTOM_CONFIG_GET_DEFAULT:
    case COMM_CUSTOM_CONFIG_SET:
        send = answerCustomConfig(id, vb, reply);
        break;
    case COMM_QML_UI_HW_GET:
    case COMM_QML_UI_APP_GET:
    case COMM_QML_UI_ERASE:
    case COMM_QML_UI_WRITE:
    case COMM_LISP_READ_CODE:
    case COMM_LISP_WRITE_CODE:
    case COMM_LISP_ERASE_CODE:
    case COMM_LISP_SET_RUNNING:
        send = answerCode(id, vb, reply);
        break;
    case COMM_FILE_LIST:
    case COMM_FILE_READ:
    case COMM_FILE_WRITE:
    case COMM_FILE_MKDIR:
    case COMM_FILE_REMOVE:
        send = answerFiles(id, vb, reply);
        break;
    case COMM_AUDIO_STREAM:
        send = answerAudio(vb, reply);
        break;
    default:
        // Fixed answers; everything else (CAN-forwarded requests, custom-app
        // data, script console, GNSS, hub provisioning, packages and every
        // command without an answer) stays silent, so the tool's own
        // time-outs apply.
        send = answerFixed(id, vb, reply);
        break;
    }

    if (send) {
        sendReply(reply);
    }
}

void VirtualKelb::loadMainConfigs()
{
    const QString dir = DefinitionSets::configDirForFw(fwMajor, fwMinor);
    if (dir.isEmpty()) {
        qWarning() << "VirtualKelb: no configurations found for firmware" << fwMajor << fwMinor;
        return;
    }

    const QString mcPath = DefinitionSets::configPath(dir + QStringLiteral("/parameters_mcconf.xml"));
    const QString appPath = DefinitionSets::configPath(dir + QStringLiteral("/parameters_appconf.xml"));
    mcConfig.loadParamsXml(mcPath);
    mcConfigDefault.loadParamsXml(mcPath);
    appConfig.loadParamsXml(appPath);
    appConfigDefault.loadParamsXml(appPath);
}

void VirtualKelb::reboot()
{
    // A board restarts from what it stored; defaults, custom configuration,
    // code areas, files and the position stream are not touched.
    if (mcUnsaved) {
        mcConfig = mcConfigFlash;
        mcUnsaved = false;
    }
    if (appUnsaved) {
        appConfig = appConfigFlash;
        appUnsaved = false;
    }
    emit rebooted();
}
