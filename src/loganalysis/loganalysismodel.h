#pragma once

#include "boardsession.h"
#include "datatypes.h"
#include "loganalysisdata.h"
#include "logstream.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>

class QTimer;

// The log shown in the touch interfaces: one loaded log with its span on
// screen, the live stream and GNSS positions of the board, and the progress
// of board file transfers.
class LogAnalysisModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BoardSession *kelb READ kelb WRITE setKelb NOTIFY kelbChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY logChanged)
    Q_PROPERTY(QString name READ name NOTIFY logChanged)
    Q_PROPERTY(QString error READ error NOTIFY logChanged)
    Q_PROPERTY(int sampleCount READ sampleCount NOTIFY logChanged)
    Q_PROPERTY(double timeMin READ timeMin NOTIFY logChanged)
    Q_PROPERTY(double timeMax READ timeMax NOTIFY logChanged)
    Q_PROPERTY(bool filterOutliers READ filterOutliers WRITE setFilterOutliers NOTIFY filterChanged)
    Q_PROPERTY(double filterHAcc READ filterHAcc WRITE setFilterHAcc NOTIFY filterChanged)
    Q_PROPERTY(bool streaming READ streaming NOTIFY streamChanged)
    Q_PROPERTY(int streamRows READ streamRows NOTIFY streamChanged)
    Q_PROPERTY(bool pollGnss READ pollGnss WRITE setPollGnss NOTIFY liveChanged)
    Q_PROPERTY(int livePoints READ livePoints NOTIFY liveChanged)
    Q_PROPERTY(double transferPercent READ transferPercent NOTIFY transferChanged)
    Q_PROPERTY(QString transferText READ transferText NOTIFY transferChanged)

public:
    static constexpr double kMaxDistKm = 50.0;
    static constexpr int kMaxRecent = 15;
    // A board may announce any rate: the tick never runs faster than this.
    static constexpr int kMinStreamIntervalMs = 1;
    static constexpr double kMinStreamRateHz = 0.01;

    // What the model needs of the connection beyond the board session: the
    // samples of its realtime log (the recording under way, or the file it
    // read last).
    struct Hooks
    {
        std::function<QList<LOG_DATA>()> rtLogData;
    };
    using HooksFor = std::function<Hooks(BoardSession *session)>;

    explicit LogAnalysisModel(QObject *parent = nullptr);

    // The one place the QML host makes this type known. Its file operations
    // reach the user's files, so only the host's own QML may create it; an
    // engine that runs board-supplied QML must not call this. A session set
    // from QML cannot bring its hooks along, so the host says here how to
    // find them for one.
    static void registerQmlType(const HooksFor &hooksFor = {});

    BoardSession *kelb() const { return mKelb; }
    void setKelb(BoardSession *kelb);
    void setKelb(BoardSession *kelb, const Hooks &hooks);
    bool loaded() const { return !mLogData.rows.isEmpty(); }
    QString name() const { return mName; }
    QString error() const { return mError; }
    int sampleCount() const { return int(mLogData.rows.size()); }
    double timeMin() const { return mTimes.isEmpty() ? 0.0 : mTimes.first(); }
    double timeMax() const { return mTimes.isEmpty() ? 0.0 : mTimes.last(); }
    bool filterOutliers() const { return mFilterOutliers; }
    void setFilterOutliers(bool on);
    double filterHAcc() const { return mFilterHAcc; }
    void setFilterHAcc(double value);
    bool streaming() const { return mStream.active; }
    int streamRows() const { return int(mStream.rows.size()); }
    bool pollGnss() const;
    void setPollGnss(bool on);
    int livePoints() const { return int(mLiveTrack.size()); }
    double transferPercent() const { return mTransferPercent; }
    QString transferText() const { return mTransferText; }

    Q_INVOKABLE void clearLive();
    Q_INVOKABLE void resetTransfer();
    Q_INVOKABLE bool openData(const QString &name, const QByteArray &data);
    Q_INVOKABLE bool openFile(const QString &path);
    Q_INVOKABLE bool openRecording();
    Q_INVOKABLE bool openStream();
    Q_INVOKABLE bool saveCsv(const QString &path);
    Q_INVOKABLE bool saveShownCsv(const QString &path);
    Q_INVOKABLE bool zoomed() const;
    Q_INVOKABLE bool saveDeviceFile(const QString &remotePath, const QString &path);
    Q_INVOKABLE bool saveImage(const QVariant &image, const QString &path);
    Q_INVOKABLE QString localLogDir() const;
    Q_INVOKABLE QVariantList localLogs() const;
    Q_INVOKABLE bool deleteLocalLog(const QString &path);
    Q_INVOKABLE QVariantList recentLogs() const;
    Q_INVOKABLE void clearRecentLogs();
    Q_INVOKABLE QVariantList series() const;
    Q_INVOKABLE void setSeriesShown(const QString &key, bool shown);
    Q_INVOKABLE void resetSeries();
    Q_INVOKABLE void close();
    Q_INVOKABLE QVariantList fields() const;
    Q_INVOKABLE QVariantList panels() const;
    Q_INVOKABLE void setViewRange(double t0, double t1);
    Q_INVOKABLE QVariantList statRows() const;
    Q_INVOKABLE QVariantMap rideStats() const;
    Q_INVOKABLE QVariantList valuesAt(double t) const;
    Q_INVOKABLE QVariantMap envelope(int field, double t0, double t1, int columns) const;
    Q_INVOKABLE bool hasPosition() const;

    bool positionAt(double t, double xy[2]) const;
    bool isSeriesShown(int field) const;

    // Read access for the map item, not for QML.
    const LogAnalysisData &logData() const { return mLogData; }
    const QList<QPointF> &liveTrack() const { return mLiveTrack; }

    void finishLoad(const QString &name, int code, const QByteArray &data);
    void addRecentLog(const QString &path);
    bool writeCsv(const QString &path, const QByteArray &text);

signals:
    void kelbChanged();
    void logChanged();
    void filterChanged();
    void streamChanged();
    void liveChanged();
    void transferChanged();
    void seriesChanged();

private:
    static QString localPath(const QString &path);
    void prepareLoad();
    void dropLog(const QString &error);
    void reselectView();
    QList<double> rowAtCursor(double t) const;
    void onLogStart(int fieldNum, double rateHz, bool appendTime, bool appendGnss, bool appendGnssTime);
    void onLogConfigField(int fieldInd, const LOG_HEADER &header);
    void onLogSamples(int fieldStart, const QList<double> &samples);
    void onLogStop();
    void onStreamTick();
    void onGnssTick();
    void onGnssRx(const GNSS_DATA &fix, uint mask);
    void onFileProgress(int32_t prog, int32_t tot, double percentage, double bytesPerSec);

    QList<LOG_DATA> rtLogData() const;

    BoardSession *mKelb = nullptr;
    Hooks mHooks;
    LogAnalysisData mLogData;
    QList<double> mTimes;
    int mViewFirst = 0;
    int mViewLast = 0;
    QString mName;
    QString mError;
    bool mFilterOutliers = true;
    double mFilterHAcc = 20.0;
    LogStream mStream;
    QTimer *mStreamTimer = nullptr;
    QTimer *mGnssTimer = nullptr;
    int mLastGnssMsToday = 0;
    QList<QPointF> mLiveTrack;
    double mTransferPercent = -1.0;
    QString mTransferText;
    QVariantMap mSeriesShown;
};
