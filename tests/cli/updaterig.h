#pragma once

#include "clijobrig.h"
#include "fakeflash.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <memory>

// A board with flash and configurations for the firmware upload job's
// tests, and the image files they upload.
namespace clirig {

inline const QString kCurrentMax = QStringLiteral("l_current_max");

inline QByteArray randomImage(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    QRandomGenerator rng(seed);
    for (char &c : out) {
        c = char(rng.bounded(256));
    }
    return out;
}

// A board with flash and configurations; the update may reset the motor
// current limit.
struct UpdatableBoard
{
    UpdatableBoard()
        : board(std::make_unique<FakeBoard>())
    {
    }

    bool start()
    {
        if (!board->listen()) {
            return false;
        }
        flash = std::make_unique<FakeFlash>(board.get());
        configs.serve(*board);
        before = configs.mc.getParamDouble(kCurrentMax);
        return true;
    }

    void resetOnUpdate()
    {
        QObject::connect(flash.get(), &FakeFlash::rebooted, flash.get(), [this](bool installed) {
            if (installed) {
                configs.mc.updateParamDouble(kCurrentMax, before > 30.0 ? before - 20.0 : before + 20.0);
            }
        });
    }

    std::unique_ptr<FakeBoard> board;
    std::unique_ptr<FakeFlash> flash;
    BoardConfigs configs;
    double before = 0.0;
};

// An image file of random bytes in dir; empty when it cannot be written.
inline QString imageFile(const QDir &dir, const QString &name, int size, quint32 seed)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(randomImage(size, seed)) != size) {
        return QString();
    }
    return path;
}

}
