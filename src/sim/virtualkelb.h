#pragma once

#include "configparams.h"
#include "kbytearray.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

class Packet;
class QTimer;

// A controller simulated inside the tool: it takes the framed requests the
// tool writes to a board and answers with framed replies, so that connecting,
// configurations, the terminal, script and QML storage, the board file store
// and the audio stream work without hardware. It keeps state and fixed
// values, it does not model a motor.
//
// The implementation is split by concern: virtualkelb.cpp (object, byte road,
// dispatch, configurations), virtualkelb_answers.cpp (fixed answers,
// configuration commands, terminal, custom configuration, position stream),
// virtualkelb_files.cpp (board file store), virtualkelb_values.cpp (realtime
// values), virtualkelb_storage.cpp (script and QML areas and their files) and
// virtualkelb_audio.cpp (audio stream buffer).
class VirtualKelb : public QObject
{
    Q_OBJECT

public:
    explicit VirtualKelb(QObject *parent = nullptr);
    ~VirtualKelb() override;

    // Framed bytes as written to a board; complete requests are answered
    // synchronously inside this call.
    void processData(QByteArray data);
    // Called when the link closes: a half-received frame is forgotten and the
    // periodic output stops, so nothing is produced for a link that is gone.
    void resetPacketState();

    // For rigs that put several of these on one simulated bus: each node
    // answers with its own UUID (12 bytes) and hardware type, and its
    // configurations are set up directly.
    void setIdentity(const QByteArray &uuid12, int hwType);
    ConfigParams *mcConf() { return &mcConfig; }
    ConfigParams *appConf() { return &appConfig; }

    // Largest script or QML area, header included.
    static constexpr int kCodeAreaMax = 131072;
    // Largest chunk a code, definition or custom-configuration read serves.
    static constexpr int kChunkMax = 502;
    // Board file store limits: one file, and all files together. Sizes come
    // from the request, so they are checked before anything is allocated.
    static constexpr qint64 kFileMax = 16 * 1024 * 1024;
    static constexpr qint64 kFileStoreMax = 64 * 1024 * 1024;
    static constexpr int kFileReadChunk = 400;
    static constexpr int kAudioQueueMax = 12;
    static constexpr int kAudioTickMs = 5;
    static constexpr int kPosStreamMs = 50;
    static constexpr int kStorageSaveMs = 1000;

signals:
    void dataToSend(QByteArray data);
    void rebooted();

private:
    // Dispatch and the families of answers. Each family returns true when
    // reply, which arrives holding the command id, is to be sent.
    void processPacket(QByteArray payload);
    void sendReply(const KByteArray &reply);
    void reboot();
    bool answerFixed(int id, KByteArray &vb, KByteArray &reply);
    bool answerFirmwareVersion(KByteArray &reply);
    bool answerConfig(int id, KByteArray &vb, KByteArray &reply);
    // setup: speeds come in m/s at the wheel, as the setup values give them.
    bool answerTempLimits(KByteArray &vb, KByteArray &reply, bool setup);
    bool answerBatteryCut(KByteArray &vb, KByteArray &reply);
    bool answerDetectAllFoc(KByteArray &vb, KByteArray &reply);
    bool answerTerminal(KByteArray &vb, KByteArray &reply);
    bool answerCustomConfig(int id, KByteArray &vb, KByteArray &reply);
    void setPositionStream(KByteArray &vb);
    bool answerValues(int id, KByteArray &vb, KByteArray &reply);
    bool answerCode(int id, KByteArray &vb, KByteArray &reply);
    bool answerFiles(int id, KByteArray &vb, KByteArray &reply);
    bool answerAudio(KByteArray &vb, KByteArray &reply);

    void loadMainConfigs();
    void loadStorage();
    void saveStorage();
    static QByteArray findCustomConfig(const QByteArray &payload);

    // Script and QML areas.
    static QByteArray codeImagePayload(const QByteArray &image);
    QByteArray currentQmlImage() const;
    QByteArray currentQmlHwImage() const;
    static bool writeCodeImage(QByteArray &image, quint32 offset, const QByteArray &data);
    void refreshCustomConfig();
    void saveCodeImage(const QString &name, const QByteArray &image);

    void audioTick();

    Packet *packet = nullptr;
    int fwMajor = 0;
    int fwMinor = 0;

    // Audio stream.
    QList<QByteArray> audioQueue;
    double audioRate = 8000.0;
    double audioBudget = 0.0;
    QElapsedTimer audioClock;
    QTimer *audioTimer = nullptr;
    bool audioPlaying = false;
    bool audioHasPlayed = false;
    bool audioUnderrunCounted = false;
    quint32 audioUnderruns = 0;

    QByteArray uuid;
    int hwType = 0;
    QTimer *posTimer = nullptr;
    QMap<QString, QByteArray> files;
    ConfigParams mcConfig;
    ConfigParams mcConfigDefault;
    ConfigParams appConfig;
    ConfigParams appConfigDefault;
    ConfigParams mcConfigFlash;
    ConfigParams appConfigFlash;
    bool mcUnsaved = false;
    bool appUnsaved = false;
    QByteArray lispImage;
    QByteArray qmlImage;
    QByteArray qmlHwImage;
    bool lispRunning = false;
    QString dataDir;
    QTimer *storageTimer = nullptr;
    ConfigParams customConfig;
    ConfigParams customConfigDefault;
    QByteArray customConfigXml;
    QByteArray lastLispPayload;
};
