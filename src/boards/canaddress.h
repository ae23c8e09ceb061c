#pragma once

class BoardSession;

// Points the requests of a connection's Commands at one board after another
// and puts the forwarding state and target back when done, on every path.
// While it is active the connection manager ignores the switching, so it does
// not drop the firmware-received state for each board visited.
class CanAddress
{
public:
    explicit CanAddress(BoardSession *kelb);
    ~CanAddress();

    CanAddress(const CanAddress &) = delete;
    CanAddress &operator=(const CanAddress &) = delete;

    // canId below zero addresses the connected board itself.
    void to(int canId);
    // Restores the saved state; later calls do nothing.
    void restore();

private:
    BoardSession *mKelb;
    bool mSavedSendCan = false;
    int mSavedCanId = -1;
    bool mActive = false;
};
