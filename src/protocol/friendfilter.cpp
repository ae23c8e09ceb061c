/*
 * Decides from a payload's command id whether it may be sent, looking past CAN-forward wrappers to
 * the id inside. The table of closed ids is built at compile time, while one command is judged by
 * its sub-command byte instead. A payload that ends before a deciding byte is refused, and so is
 * an empty one.
 */
#include "friendfilter.h"

#include <array>

namespace {

constexpr int kForwardCan = 34;
constexpr int kHubProvision = 160;
// Four wrappers are looked through; a fifth id position is refused.
constexpr int kMaxIdPosition = 8;

constexpr std::array<bool, 256> makeClosedTable()
{
    std::array<bool, 256> closed{};
    const int ranges[][2] = {
        {1, 3},     {20, 20},   {37, 37},   {59, 61},   {64, 64},   {66, 74},   {80, 83},
        {85, 85},   {88, 88},   {102, 109}, {116, 116}, {119, 121}, {125, 125}, {131, 132},
        {138, 139}, {142, 144}, {153, 155}, {166, 166}, {168, 168},
    };
    for (const auto &r : ranges) {
        for (int id = r[0]; id <= r[1]; id++) {
            closed[id] = true;
        }
    }
    return closed;
}

constexpr std::array<bool, 256> kClosedToFriends = makeClosedTable();

bool hubSubCommandOpen(int sub)
{
    return sub == 0 || sub == 2 || sub == 5 || sub == 8 || sub == 10;
}

}

bool packetOpenToFriends(const QByteArray &payload)
{
    const int size = int(payload.size());
    int pos = 0;

    while (pos < size) {
        const int id = quint8(payload.at(pos));

        if (kClosedToFriends[id]) {
            return false;
        }

        if (id == kHubProvision) {
            if (pos + 1 >= size) {
                return false;
            }
            return hubSubCommandOpen(quint8(payload.at(pos + 1)));
        }

        if (id != kForwardCan) {
            return true;
        }

        if (pos == kMaxIdPosition) {
            return false;
        }
        // Skips the forward id and the byte after it: in 34, 5, 80 the id judged next is 80, which
        // is closed.
        pos += 2;
    }

    return false;
}
