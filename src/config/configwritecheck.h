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

    // True when the configuration may be sent: nothing to ask, or the user
    // answered Yes through the ask seam.
    static bool confirm(QWidget *parent, const ConfigParams &mc);
};
