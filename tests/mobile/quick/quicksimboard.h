#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

class SimPeer;

// What a QML test case makes the simulated board answer, ahead of the
// simulator: a fixed reply to a command, and IMU samples whose gyro X can
// jitter from one sample to the next. Requests it does not take go on to the
// simulator as before.
class QuickSimBoard : public QObject
{
    Q_OBJECT

public:
    explicit QuickSimBoard(SimPeer *peer, QObject *parent = nullptr);

    // The command id of a name of the protocol's command table, -1 when it is
    // not one the tests use.
    Q_INVOKABLE static int commandId(const QString &name);
    // Answers every request of the command with the id followed by these
    // bytes (hex, blanks ignored); an empty text swallows the request.
    Q_INVOKABLE bool answer(int commandId, const QString &hex);
    Q_INVOKABLE void clearAnswers();
    // Holds every answer for ms from now: a link that has gone quiet.
    Q_INVOKABLE void holdReplies(int ms);
    Q_INVOKABLE bool holdingReplies() const;
    // IMU data replies carry these values in wire order (roll, pitch, yaw,
    // acc, gyro, mag, quaternion; missing ones are 0); every second reply
    // adds the jitter to gyro X.
    Q_INVOKABLE void setImu(const QVariantList &values, double gyroXJitter = 0.0);
    Q_INVOKABLE int requests(int commandId) const;

    // Wire encodings for building replies.
    Q_INVOKABLE static QString scaled32(double value, double scale);
    Q_INVOKABLE static QString int8(int value);

private:
    bool take(const QByteArray &payload, QList<QByteArray> &replies);

    SimPeer *mPeer = nullptr;
    QHash<int, QByteArray> mAnswers;
    QHash<int, int> mRequests;
    QList<double> mImu;
    double mJitter = 0.0;
    quint64 mImuCount = 0;
};
