#pragma once

#include <QtCore/QObject>

#include <functional>

// The native that the start-up check of the calling-stack reader calls from
// known code, so that the reader can be asked what it sees there.
class QmlTrustSelfTest : public QObject
{
    Q_OBJECT

public:
    explicit QmlTrustSelfTest(std::function<void()> onLook, QObject *parent = nullptr);

    Q_INVOKABLE void look();

signals:
    // For code that connects to a native's signal.
    void pinged();

private:
    std::function<void()> mOnLook;
};
