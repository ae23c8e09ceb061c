#include "commands.h"

bool Commands::rxMedia(int id, KByteArray &vb)
{
    Q_UNUSED(vb)

    switch (id) {
    default:
        return false;
    }
}
