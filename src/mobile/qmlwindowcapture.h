#pragma once

#include <QtCore/QString>

// Renders the first visible QML window to a file and ends the event loop
// with 0 when the file was written, else 1: with its boot screen and notice
// out of the way, sized, switched to a page and connected first when asked
// (waiting up to 10 s for the board to say which firmware it runs), then
// given time to settle. Without a path it does the same for the user:
// connects and leaves the window up, which shows the page as soon as the
// page is there; once the settling time has passed without it, it ends
// with -61.
struct QmlCaptureRequest
{
    QString path;
    int width = -1;
    int height = -1;
    QString tcpHost;
    int tcpPort = 65102;
    QString page;
};

// Posted into the event loop 300 ms after it starts.
void captureQmlWindow(const QmlCaptureRequest &request);
// Called as soon as the window is made, before its first frame: a start the
// command line steers has nobody to answer what stands in front of the
// interface, so it is never drawn.
void passQmlStartScreens(const QmlCaptureRequest &request);
// How long the interface settles before the picture (after the board's
// answer, with a host): KT_SCREENSHOT_WAIT_MS when above 0, else 6000 ms with a host
// to connect to, 1500 ms without.
int qmlCaptureWaitMs(bool withHost);
