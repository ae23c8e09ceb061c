/*
 * Builds one row of the device list from what a device reported. The constructor picks the picture
 * and composes the name, then passes them through setName, setIcon and setID, which can also be
 * called later to change the row. Font sizes and the icon's side derive from the widget's own
 * font, read at the time of each call.
 */
#include "canlistitem.h"

#include "themecolors.h"

#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>

CANListItem::CANListItem(const FW_RX_PARAMS &params, int id, bool answered, QWidget *parent)
    : QWidget(parent)
    , mIconLabel(new QLabel(this))
    , mNameLabel(new QLabel(this))
    , mIdLabel(new QLabel(this))
    , mSpacer(new QSpacerItem(6, 0, QSizePolicy::Minimum, QSizePolicy::Minimum))
{
    const QString theme = ThemeColors::getThemePath();
    // Names come from the board: escaped, so they show as the text they are.
    const QString hw = params.hw.toHtmlEscaped();
    const QString fw = params.fwName.toHtmlEscaped();
    // The raw name is tested here, since the escaped one could differ from the entries in the
    // list.
    const QString prefix = isOwnHardware(params.hw)
        ? QStringLiteral("<img src=\"%1icons/fernwick-96.png\" height = 10/> ").arg(theme)
        : QString();

    QString picture;
    QString text;
    // Checked first, because without an answer the hardware type in params says nothing about the
    // device; its names are ignored too.
    if (!answered) {
        picture = QStringLiteral("icons/Help-96.png");
        text = QStringLiteral("Unknown: ");
    } else if (params.hwType == HW_TYPE_KELB_BMS) {
        picture = QStringLiteral("icons/icons8-battery-100.png");
        text = prefix + QStringLiteral("BMS (") + hw + QStringLiteral("):");
    } else {
        picture = params.hwType == HW_TYPE_KELB ? QStringLiteral("icons/motor_side.png")
                                                : QStringLiteral("icons/Electronics-96.png");
        // Hardware FW75_300 with firmware name Test reads FW75_300-Test; an empty firmware name
        // leaves out the dash as well.
        text = prefix + hw;
        if (!fw.isEmpty()) {
            text += QStringLiteral("-") + fw;
        }
    }

    mIconLabel->setScaledContents(true);
    // The name may hold an image tag, which shows as a picture only in rich text. This is also why
    // board names must be escaped first.
    mNameLabel->setTextFormat(Qt::RichText);
    setName(text);
    setIcon(theme + picture);
    setID(id);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(mSpacer);
    layout->addWidget(mIconLabel);
    layout->addWidget(mNameLabel);
    layout->addStretch(0);
    layout->addWidget(mIdLabel);
    layout->addSpacing(4);

    // This changes the parent, not the row: widgets that inherit the parent's palette take on the
    // same highlight colours. Each further row sets the same two brushes again.
    if (parent) {
        QPalette palette = parent->palette();
        palette.setBrush(QPalette::Active, QPalette::Highlight,
                         ThemeColors::getAppQColor(QStringLiteral("brightHighlightActive")));
        palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                         ThemeColors::getAppQColor(QStringLiteral("brightHighlightInactive")));
        parent->setPalette(palette);
    }
}

bool CANListItem::isOwnHardware(const QString &hw)
{
    static const QStringList own = {QStringLiteral("FW75_300"), QStringLiteral("FW100_250"),
                                    QStringLiteral("FW_EXPRESS"), QStringLiteral("FW_BMS_16S")};
    // The whole name must match: fw75_300 counts as own hardware, FW75_300_X does not.
    return own.contains(hw, Qt::CaseInsensitive);
}

// The text goes to a rich text label as it is, so a caller passing a name from a device has to
// escape it first.
void CANListItem::setName(const QString &text)
{
    QFont f = font();
    f.setWeight(QFont::Bold);
    // The size is cut to a whole number, 10 points giving 9 and 9 giving 8. The lower bound of 1
    // covers a font sized in pixels, whose point size reads as -1.
    f.setPointSize(qMax(1, int(0.9 * font().pointSizeF())));
    f.setStyleStrategy(QFont::PreferAntialias);
    mNameLabel->setFont(f);
    mNameLabel->setText(text);
    mNameLabel->setAlignment(Qt::AlignCenter);
}

void CANListItem::setIcon(const QString &path)
{
    mIconPath = path;
    // An empty path clears the picture but leaves the label the size it had.
    if (path.isEmpty()) {
        mIconLabel->setPixmap(QPixmap());
        return;
    }
    mIconLabel->setPixmap(QPixmap(path));
    // The square side follows the text height, 20 pixels giving 22, and the label's scaled
    // contents stretch the picture to it.
    const int side = int(1.1 * fontMetrics().height());
    mIconLabel->setFixedSize(side, side);
}

void CANListItem::setID(int id)
{
    mId = id;
    QFont f = font();
    f.setWeight(QFont::Bold);
    // An id of -1 stands for the directly connected controller; its word is set smaller than a
    // number would be.
    if (id == -1) {
        f.setPointSizeF(0.75 * font().pointSizeF());
        mIdLabel->setText(QStringLiteral("local"));
    } else {
        f.setPointSizeF(0.9 * font().pointSizeF());
        mIdLabel->setText(QString::number(id));
    }
    mIdLabel->setFont(f);
    mIdLabel->setAlignment(Qt::AlignCenter);
    mIdLabel->setMinimumWidth(30);
    mIdLabel->setFrameStyle(2);
}

int CANListItem::getID() const
{
    return mId;
}

QString CANListItem::nameText() const
{
    // Returns the markup the label was given, image tag and escapes included, not the text as
    // seen.
    return mNameLabel->text();
}

QString CANListItem::idText() const
{
    return mIdLabel->text();
}
