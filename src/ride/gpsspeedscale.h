#pragma once

// The learned ratio of GPS speed to motor speed, and which of them to show.
struct GpsSpeedScale
{
    double scale = 1.0;
    int count = 0;
    bool freewheel = true;

    void update(double gpsSpeed, double motorSpeed, double motorCurrent);
    double speed(double motorSpeed, double motorCurrent, double gpsSpeed) const;
};
