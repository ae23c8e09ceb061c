#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class MainWindow;

// The desktop start-up automation of the command line: connect, show a page,
// press controls, write a screenshot and end the process with its code.
class DesktopAutomation
{
public:
    struct Options
    {
        QString tcpHost;
        int tcpPort = 65102;
        // A paired device's name or a leading part of its fingerprint.
        QString hubDevice;
        int canFwd = -1;
        QString page;
        QString screenshot;
        QString clicks;
        int width = -1;
        int height = -1;
        // A press whose handler never returns ends the run with -60 here.
        int pressDeadlineMs = 120000;
        // The tuning insights page's request, when the command line gave one.
        bool insights = false;
        QString insightsProvider;
        QString insightsModel;
        QString insightsKeyEnv;
        QString insightsLog;
        bool insightsLogOnSd = false;
        QString insightsPrompt;
        QString insightsReasoning;
        int insightsMaxTokens = 0;
        int insightsTimeoutMs = 0;
        int insightsMaxRows = 0;
        QString logPath;
        QStringList logSeries;
    };

    // Whether a run is to be scheduled at all.
    // The row of the page list that a --showPage name means, or -1 with
    // *error saying why. A name is matched in any case; a name that two rows
    // share means the first of them, with *error saying how to name the
    // others, with their group's name before it, "App Settings/General".
    // headers marks the rows that begin a group.
    static int pageRowFor(const QStringList &names, const QList<bool> &headers, const QString &asked, QString *error);

    static bool wanted(const Options &o);
    // Whether the command line asked anything of the tuning insights page:
    // one of its texts, or a row limit other than the default one.
    static bool insightsAsked(const Options &o, int defaultMaxRows);
    // Posted 500 ms into the loop with the window as context.
    static void run(MainWindow *window, const Options &o);
    // Every 250 ms with --screenshot: a modal dialog would block the capture.
    static void dismissModalDialogs();
    // The line a capture ends with when the introduction stands in front of
    // the window: a settings folder that takes nothing, with its reason, is
    // why it could not be kept, whoever closed it.
    static void noWindowToCapture();
};
