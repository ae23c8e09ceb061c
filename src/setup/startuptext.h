#pragma once

#include <QtCore/QString>

class BoardSession;
class KTextBrowser;
class QWizardPage;

// Puts one of the introduction's texts on its page: the entry of the info
// configuration gives the title, the document and, where asked, the
// subtitle; a missing entry says so in all three places. Before a board
// has been read the texts come from the tool's own definitions.
class StartupText
{
public:
    static KTextBrowser *show(BoardSession *kelb, const QString &key, QWizardPage *page, bool withSubtitle,
                              bool framed);
};
