#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

class ConfigParams;
class QWidget;

// The question every motor-configuration write asks first, whichever window,
// wizard or touch screen sends it: a current the absolute maximum does not
// cover would cut the controller out under load, so the user decides before
// anything reaches it, and Cancel is what Enter picks.
class ConfigWriteCheck
{
    Q_DECLARE_TR_FUNCTIONS(ConfigWriteCheck)

public:
    // The question's title and text for this motor configuration, the
    // fields named as the page names them; empty when nothing needs asking.
    // Values outside their limits are not asked about: the write itself
    // refuses them with its own message.
    static QString title();
    static QString question(const ConfigParams &mc);
    // The same question for temporary limits (a speed profile, a ride mode)
    // that scale the configuration's motor and braking currents: what the
    // motor may draw under them is what the absolute maximum has to cover.
    // Only the currents are sent, so the rest of the configuration is not
    // held to its limits here.
    static QString scaledQuestion(const ConfigParams &mc, double maxScale, double minScale);

    // True when the configuration may be sent: nothing to ask, or the user
    // answered Yes through the ask seam.
    static bool confirm(QWidget *parent, const ConfigParams &mc);

    // The user answered the current question with Yes for the write about to
    // go out (confirm notes it itself; a touch screen that asks in its own
    // dialog says so). The check on the board's reply takes it, so that it
    // does not tell the same again.
    static void noteAnswered();
    static bool takeAnswered();
};
