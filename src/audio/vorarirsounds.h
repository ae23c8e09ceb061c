#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include "boardsession.h"

// The tool's side of the sounds on an Vorarir board's card: lists the tunes
// and clips there, starts and stops the board's own player, uploads prepared
// files and names the local file a sound is exported to first.
class VorarirSounds : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BoardSession *kelb READ kelb WRITE setKelb)

public:
    explicit VorarirSounds(QObject *parent = nullptr);

    BoardSession *kelb() const;
    void setKelb(BoardSession *kelb);

    Q_INVOKABLE QStringList list();
    Q_INVOKABLE void play(QString path);
    Q_INVOKABLE void stop();
    Q_INVOKABLE bool upload(QString localPath);
    Q_INVOKABLE QString stagingPath(QString source);

    static constexpr int kStaggerMs = 600;

signals:
    void error(QString message);
    void status(QString message);

private:
    // Card exchanges go to the board at the end of the link, never over
    // CAN; leaving puts the forwarding back as it was.
    bool useDirectLink(bool enter);
    void sendStaggered(const QStringList &expressions);

    QPointer<BoardSession> mKelb;
    bool mSavedSendCan = false;
    // Sections nest when a staggered send fires inside a blocking list or
    // upload; only the outermost saves and restores the forwarding.
    int mDirectDepth = 0;
};
