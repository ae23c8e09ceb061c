/*
 * Shows a centred notice that a page is missing and, if asked for, a line with the state of the
 * link. updateLink writes that line first in the constructor and again when the session's signals
 * report a change.
 */
#include "pagenotbuilt.h"

#include "boardsession.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

PageNotBuilt::PageNotBuilt(const QString &page, const QString &subsystem, bool showsLink, QWidget *parent)
    : QWidget(parent)
    , mPage(page)
    , mText(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    mText->setObjectName(QStringLiteral("notBuiltText"));
    // Names come from the program's own table, but a label is plain text anyway.
    mText->setTextFormat(Qt::PlainText);
    mText->setWordWrap(true);
    mText->setAlignment(Qt::AlignCenter);
    // The two-argument arg fills both places in one pass, so a %2 inside the page name stays as it
    // is.
    mText->setText(tr("The page \"%1\" is not built yet: it comes with %2.").arg(page, subsystem));
    layout->addStretch();
    layout->addWidget(mText);
    // Without this branch mLink stays null, which the other methods test for.
    if (showsLink) {
        mLink = new QLabel(this);
        mLink->setObjectName(QStringLiteral("notBuiltLink"));
        mLink->setTextFormat(Qt::PlainText);
        mLink->setAlignment(Qt::AlignCenter);
        layout->addWidget(mLink);
        updateLink();
    }
    layout->addStretch();
}

void PageNotBuilt::setKelb(BoardSession *kelb, std::function<QString()> portName)
{
    mKelb = kelb;
    // Stored before updateLink runs, since that calls it.
    mPortName = std::move(portName);
    if (mLink && mKelb) {
        connect(mKelb, &BoardSession::portConnectedChanged, this, &PageNotBuilt::updateLink);
        connect(mKelb, &BoardSession::fwRxChanged, this, &PageNotBuilt::updateLink);
        updateLink();
    }
}

QString PageNotBuilt::text() const
{
    return mText->text();
}

QString PageNotBuilt::linkText() const
{
    return mLink ? mLink->text() : QString();
}

void PageNotBuilt::updateLink()
{
    if (!mLink) {
        return;
    }
    // An open link without a name function gives an empty name.
    const bool open = mKelb && mKelb->isPortConnected();
    mLink->setText(open ? tr("Link: %1").arg(mPortName ? mPortName() : QString()) : tr("Link: not connected"));
}
