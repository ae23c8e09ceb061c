#include "commands.h"

bool Commands::rxSignalOutput(int id, KByteArray &vb)
{
    Q_UNUSED(vb)

    switch (id) {
    default:
        return false;
    }
}
