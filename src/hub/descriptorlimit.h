#pragma once

// The process's soft limit on open file descriptors, raised towards what
// the servers it runs may hold: each server reserves its connection cap,
// and the soft limit goes up to the reservations plus room for the rest of
// the program, as far as the hard limit allows.
class DescriptorLimit
{
public:
    // Descriptors the program needs besides the servers' connections.
    static constexpr int kBaseline = 256;

    // Adds count to the reservations and raises the soft limit to cover
    // them; returns the soft limit now in force (-1 when unlimited or unreadable).
    static long reserve(int count);
};
