#include "commands.h"

bool Commands::rxConfig(int id, KByteArray &vb)
{
    Q_UNUSED(vb)

    switch (id) {
    default:
        return false;
    }
}
