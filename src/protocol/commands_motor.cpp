#include "commands.h"

bool Commands::rxMotor(int id, KByteArray &vb)
{
    Q_UNUSED(vb)

    switch (id) {
    default:
        return false;
    }
}
