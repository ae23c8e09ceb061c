/*
 * Gives a wizard its style, logo, size and side picture, then swaps that picture in and out as
 * pages change. The label returned by setUp() is the one to hand back to showSide().
 */
#include "wizardframe.h"

#include "aspectimglabel.h"
#include "themecolors.h"

#include <QtGui/QIcon>
#include <QtWidgets/QWizard>

AspectImgLabel *WizardFrame::setUp(QWizard *wizard, const QString &title)
{
    wizard->setWizardStyle(QWizard::ModernStyle);

    const qreal ratio = wizard->devicePixelRatioF();
    // Rendered in device pixels: at a ratio of 1.5 the logo is 72 pixels wide, and setting the
    // ratio on the pixmap makes it take up 48 again, sharp on dense screens.
    const int side = qRound(48 * ratio);
    QPixmap logo = QIcon(QStringLiteral(":/res/icon.svg")).pixmap(QSize(side, side));
    logo.setDevicePixelRatio(ratio);
    wizard->setPixmap(QWizard::LogoPixmap, logo);

    wizard->resize(800, 450);
    wizard->setWindowTitle(title);

    auto *label = new AspectImgLabel(Qt::Vertical, wizard);
    label->setObjectName(QStringLiteral("wizardSideImage"));
    label->setPixmap(ThemeColors::getIcon(QStringLiteral("logo_vertical.png")));
    label->setScaledContents(true);
    wizard->setSideWidget(label);
    return label;
}

void WizardFrame::showSide(QWizard *wizard, AspectImgLabel *side, bool shown)
{
    if (shown) {
        // The wizard hides a side widget it lets go of; taking it back does
        // not show it again by itself.
        wizard->setSideWidget(side);
        side->setVisible(true);
    } else {
        // QWizard does not delete a side widget it lets go of, so the same label can return on the
        // last page.
        wizard->setSideWidget(nullptr);
    }
}
