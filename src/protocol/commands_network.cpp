#include "commands.h"

bool Commands::rxNetwork(int id, KByteArray &vb)
{
    Q_UNUSED(vb)

    switch (id) {
    default:
        return false;
    }
}
