#include "commands.h"

bool Commands::rxSwd(int id, KByteArray &vb)
{
    Q_UNUSED(vb)

    switch (id) {
    default:
        return false;
    }
}
