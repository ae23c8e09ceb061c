/*
 * Builds a text browser for a wizard page and fills it, with the page's title, from one entry
 * looked up by key. The board's info configuration is preferred; a local one loaded from the
 * tool's files stands in when that has no parameters. The browser is a child of the page, so the
 * caller only has to place it in a layout.
 */
#include "startuptext.h"

#include "boardsession.h"
#include "configparam.h"
#include "configparams.h"
#include "definitionsets.h"
#include "ktextbrowser.h"

#include <QtWidgets/QWizardPage>

KTextBrowser *StartupText::show(BoardSession *kelb, const QString &key, QWizardPage *page, bool withSubtitle,
                                bool framed)
{
    auto *browser = new KTextBrowser(page);
    browser->setObjectName(QStringLiteral("textBrowser"));
    if (!framed) {
        browser->setFrameStyle(0);
        // Without the fill the page's own background shows behind the text.
        browser->viewport()->setAutoFillBackground(false);
    }

    ConfigParams *info = kelb ? kelb->infoConfig() : nullptr;
    // Declared outside the block because info, and the entry found through it, may point into it
    // until the function returns.
    ConfigParams builtIn;
    if (!info || info->getParamOrder().isEmpty()) {
        // The window shows the introduction before any board has been read,
        // while the connection holds no definitions yet: the texts then come
        // from the tool's own.
        const QPair<int, int> version = DefinitionSets::toolFwVersion();
        const QString dir = DefinitionSets::configDirForFw(version.first, version.second);
        // With no directory found, builtIn stays empty, and the lookup below ends in the "Text not
        // found." branch.
        if (!dir.isEmpty()) {
            builtIn.loadParamsXml(DefinitionSets::configPath(dir + QStringLiteral("/info.xml")));
        }
        info = &builtIn;
    }
    const ConfigParam *entry = info->getParam(key);
    if (entry) {
        page->setTitle(entry->longName);
        if (withSubtitle) {
            page->setSubTitle(entry->valString);
        }
        browser->setHtml(entry->description);
    } else {
        page->setTitle(QWizardPage::tr("Text not found."));
        if (withSubtitle) {
            page->setSubTitle(QWizardPage::tr("Text not found"));
        }
        browser->setPlainText(QWizardPage::tr("Text not found."));
    }
    return browser;
}
