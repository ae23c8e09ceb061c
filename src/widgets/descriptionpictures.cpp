/*
 * Replaces picture sources in a description by cutting the text at fixed markers and joining it
 * again with the theme's icon paths; render feeds the result to the browser.
 */
#include "descriptionpictures.h"

#include "configparams.h"
#include "ktextbrowser.h"
#include "themecolors.h"

#include <QtCore/QRegularExpression>

QString DescriptionPictures::swap(const QString &text, const QStringList &icons, const QString &themePath)
{
    static const QRegularExpression split(QStringLiteral("(<img src=)|( width=)"));
    // The markers themselves are dropped. One picture gives three pieces: the text before it, its
    // old source, and the rest starting at the width value. Three pieces therefore need 3 / 2 = 1
    // icon.
    const QStringList pieces = text.split(split);
    const qsizetype n = pieces.size();
    if (icons.size() < n / 2) {
        return text;
    }
    const QString prefix = QStringLiteral("<img src=\"") + themePath + QStringLiteral("icons/");
    const QString suffix = QStringLiteral(".png\" width=");
    QString out;
    // Steps over the odd pieces, the old sources, and puts icon i / 2 in their place.
    for (qsizetype i = 0; i < n - 1; i += 2) {
        out += pieces.at(i) + prefix + icons.at(i / 2) + suffix;
    }
    out += pieces.at(n - 1);
    return out;
}

void DescriptionPictures::render(KTextBrowser *view, ConfigParams *info, const QString &name, const QStringList &icons,
                                 const QString &missing)
{
    ConfigParam *param = info ? info->getParam(name) : nullptr;
    if (!param) {
        view->setPlainText(missing);
        return;
    }
    view->setHtml(swap(param->description, icons, ThemeColors::getThemePath()));
}
