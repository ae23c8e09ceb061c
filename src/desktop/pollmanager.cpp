/*
 * Drains a queue of numeric read wishes into calls on the board's command object. pollField only
 * appends; the timer started in the constructor drives the sending. With 4, 47, 4 queued, the
 * first tick calls getValues and leaves just 47 for the next.
 */
#include "pollmanager.h"

#include "boardsession.h"
#include "commands.h"

#include <QtCore/QDebug>

PollManager::PollManager(QObject *parent, BoardSession *kelb)
    : QObject(parent)
    , mKelb(kelb)
{
    connect(&mTimer, &QTimer::timeout, this, &PollManager::tick);
    mTimer.start(kTickMs);
}

void PollManager::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}

void PollManager::pollField(int id)
{
    mQueue.append(id);
}

void PollManager::tick()
{
    // Without a board session the ids stay queued, repeats included, until setKelb brings one.
    if (mQueue.isEmpty() || !mKelb) {
        return;
    }
    const int id = mQueue.first();
    mQueue.removeAll(id);

    Commands *c = mKelb->commands();
    switch (uint(id)) {
    case 0:
        c->getFwVersion();
        break;
    case 4:
        c->getValues();
        break;
    case 14:
        c->getMcconf();
        break;
    case 15:
        c->getMcconfDefault();
        break;
    case 17:
        c->getAppConf();
        break;
    case 18:
        c->getAppConfDefault();
        break;
    case 31:
        c->getDecodedPpm();
        break;
    case 32:
        c->getDecodedAdc();
        break;
    case 33:
        c->getDecodedChuk();
        break;
    case 47:
        c->getValuesSetup();
        break;
    case 65:
        c->getImuData(0xFFFF);
        break;
    case 96:
        c->bmsGetValues();
        break;
    case 128:
        c->getStats(0xFFFFFFFF);
        break;
    // The id has already left the queue, so an unknown one costs a tick but does not block those
    // behind it.
    default:
        qWarning() << "Unsupported pollmanager ID" << id;
        break;
    }
}
