/*
 * Passes the arguments to fernwickMain and returns its exit code.
 */
#include "startup.h"

int main(int argc, char *argv[])
{
    return fernwickMain(argc, argv);
}
