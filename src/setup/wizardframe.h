#pragma once

#include <QtCore/QString>

class AspectImgLabel;
class QWizard;

// The frame every setup wizard shares: the modern style, the program's logo
// at 48 x 48, a size of 800 x 450 and a tall side picture that only the first
// and the last page show.
class WizardFrame
{
public:
    // Styles the wizard, titles it and sets the side picture, which the
    // wizard owns from then on.
    static AspectImgLabel *setUp(QWizard *wizard, const QString &title);
    // Shows the side picture on the pages that carry it and none elsewhere.
    static void showSide(QWizard *wizard, AspectImgLabel *side, bool shown);
};
