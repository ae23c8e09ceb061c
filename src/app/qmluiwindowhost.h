#pragma once

#include "qmlwindowhost.h"

#include <memory>

class QmlUi;

// The QML scripting page's window, run by the program's QML window host.
class QmlUiWindowHost : public QmlWindowHost
{
public:
    QmlUiWindowHost();
    ~QmlUiWindowHost() override;

    bool start(BoardSession *kelb, const QString &document) override;
    void stop() override;
    bool isRunning() const override;
    void clearQmlCache() override;
    void reloadFile(const QString &fileName) override;
    void reloadQml(const QString &text) override;
    void toggleFullscreen() override;

private:
    std::unique_ptr<QmlUi> mUi;
};
