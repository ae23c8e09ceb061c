/*
 * Ties an accept box to the scroll position of a text. Both scroll bar signals end in
 * scrollValueChanged(), which compares the position with the current maximum, so new positions and
 * new text heights are judged by one rule.
 */
#include "startupacceptpage.h"

#include "ktextbrowser.h"
#include "startuptext.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QScrollBar>

StartupAcceptPage::StartupAcceptPage(BoardSession *kelb, const QString &key, const QString &field, int next,
                                     QWidget *parent)
    : QWizardPage(parent)
    , mNext(next)
{
    mBrowser = StartupText::show(kelb, key, this, true, true);
    mAcceptBox = new QCheckBox(tr("Yes, I understand and accept"), this);
    mAcceptBox->setObjectName(QStringLiteral("acceptBox"));
    // The callers' field names end in "*", which makes the field mandatory: QWizardPage keeps Next
    // disabled until the box is ticked.
    registerField(field, mAcceptBox);
    QScrollBar *bar = mBrowser->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &StartupAcceptPage::scrollValueChanged);
    // A resize can change the maximum without moving the position, so the range needs its own
    // signal.
    connect(bar, &QScrollBar::rangeChanged, this, &StartupAcceptPage::scrollRangeChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mBrowser);
    layout->addWidget(mAcceptBox);
    // Sets the starting state. A text that needs no scrolling has the range 0 to 0, so value 0 is
    // already the end and the box is enabled.
    scrollRangeChanged();
}

void StartupAcceptPage::scrollValueChanged(int value)
{
    // With a maximum of 400, a value of 399 still disables and clears the box.
    if (value == mBrowser->verticalScrollBar()->maximum()) {
        mAcceptBox->setEnabled(true);
    } else {
        mAcceptBox->setEnabled(false);
        mAcceptBox->setChecked(false);
    }
}

void StartupAcceptPage::scrollRangeChanged()
{
    scrollValueChanged(mBrowser->verticalScrollBar()->value());
}
