#pragma once

// The long waits of board jobs that outlast a restart (firmware update,
// script and settings restore), in milliseconds, shortened by the factor that
// the KT_WAIT_SCALE environment variable gives (above 0, at most 1). Without
// it every wait is its full length; test runs set it so that the jobs' own
// order of steps plays out in seconds instead of minutes.
class WaitScale
{
public:
    static double factor();
    // productionMs times the factor, at least 1 ms.
    static int ms(int productionMs);
};
