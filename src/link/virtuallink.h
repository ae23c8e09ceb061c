#pragma once

#include "link.h"

class VirtualKelb;

// The simulated controller inside the tool, made on first open; its replies
// arrive from the event loop, as a board's would.
class VirtualLink : public Link
{
    Q_OBJECT

public:
    explicit VirtualLink(QObject *parent = nullptr);

    void open();

    bool isOpen() const override;
    void write(const QByteArray &data) override;
    void pullWaiting() override;
    void close() override;
    QString description() const override;

private:
    VirtualKelb *mKelb = nullptr;
    bool mOpen = false;
};
