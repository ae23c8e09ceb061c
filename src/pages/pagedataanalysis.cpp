#include "pagedataanalysis.h"

#include "boardsession.h"
#include "descriptionpictures.h"
#include "ktextbrowser.h"
#include "pagelayout.h"

#include <QtWidgets/QBoxLayout>

PageDataAnalysis::PageDataAnalysis(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    mTextEdit = new KTextBrowser(this);
    mTextEdit->setObjectName(QStringLiteral("textEdit"));
    layout->addWidget(mTextEdit);
}

void PageDataAnalysis::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    DescriptionPictures::render(mTextEdit, mKelb->infoConfig(), QStringLiteral("data_analysis_description"),
                                {QStringLiteral("expand_off"), QStringLiteral("expand_on"),
                                 QStringLiteral("expand_v_off"), QStringLiteral("expand_v_on"),
                                 QStringLiteral("size_off"), QStringLiteral("size_on"), QStringLiteral("size_off"),
                                 QStringLiteral("rt_on"), QStringLiteral("Upload-96"), QStringLiteral("motor")},
                                tr("Data Analysis Description not found."));
}
