#include "pagelistitem.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>

PageListItem::PageListItem(const QString &name, const QString &icon, const QString &groupIcon, QWidget *parent)
    : QWidget(parent)
    , mIconLabel(new QLabel(this))
    , mNameLabel(new QLabel(this))
    , mGroupIconLabel(new QLabel(this))
    , mSpacer(new QSpacerItem(6, 0, QSizePolicy::Minimum, QSizePolicy::Minimum))
{
    mIconLabel->setScaledContents(true);
    mGroupIconLabel->setScaledContents(true);
    // Page names may come from a board's own pages: never read as markup.
    mNameLabel->setTextFormat(Qt::PlainText);
    setName(name);
    setIcon(icon);
    setGroupIcon(groupIcon);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(mSpacer);
    layout->addWidget(mIconLabel);
    layout->addWidget(mNameLabel);
    layout->addStretch(0);
    layout->addWidget(mGroupIconLabel);
    layout->addSpacing(2);
}

void PageListItem::setName(const QString &name)
{
    mNameLabel->setText(name);
}

QString PageListItem::name() const
{
    return mNameLabel->text();
}

void PageListItem::setIcon(const QString &path)
{
    if (path.isEmpty()) {
        mIconLabel->setPixmap(QPixmap());
        return;
    }
    const int side = int(1.1 * fontMetrics().height());
    mIconLabel->setFixedSize(side, side);
    // The drawings come far larger than the row shows them, and a label that
    // scales its picture keeps the large one as well as the scaled copy, for
    // every row. Scaled once here the way the label scales, so it draws the
    // same pixels; read past the pixmap cache, which would keep the large one.
    const qreal ratio = mIconLabel->devicePixelRatio();
    const QImage large = QPixmap::fromImage(QImage(path)).toImage();
    QPixmap shown
        = QPixmap::fromImage(large.scaled(QSize(side, side) * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    shown.setDevicePixelRatio(ratio);
    mIconLabel->setPixmap(shown);
}

void PageListItem::setGroupIcon(const QString &path)
{
    if (path.isEmpty()) {
        mSpacer->changeSize(2, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        mGroupIconLabel->setPixmap(QPixmap());
        return;
    }
    const QPixmap pix(path);
    mGroupIconLabel->setPixmap(pix);
    const int h = fontMetrics().height();
    const int w = pix.height() > 0 ? h * pix.width() / pix.height() : h;
    mGroupIconLabel->setFixedSize(w, h);
}

void PageListItem::setBold(bool bold)
{
    QFont f = mNameLabel->font();
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    mNameLabel->setFont(f);
}

void PageListItem::setIndented(bool indented)
{
    mSpacer->changeSize(indented ? 15 : 2, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (layout()) {
        layout()->invalidate();
    }
}

int PageListItem::spacerWidth() const
{
    return mSpacer->sizeHint().width();
}
