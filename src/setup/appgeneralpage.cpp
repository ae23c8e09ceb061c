/*
 * Offers four input types in a list and turns the selected one into the next page. Each item
 * carries its input number as user data, the inputType property reads it from the current item,
 * and the wizard field "Input" reads that property when nextId() asks for it.
 */
#include "appgeneralpage.h"

#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QListWidget>

AppGeneralPage::AppGeneralPage(BoardSession *, QWidget *parent)
    : QWizardPage(parent)
    , mList(new QListWidget(this))
{
    setTitle(tr("Choose App"));
    setSubTitle(tr("Choose what type of input you want to control this Kelb with."));
    mList->setObjectName(QStringLiteral("inputList"));
    mList->setIconSize(QSize(60, 60));
    // The rows are not in the order of their input numbers, so the row index must not be used as
    // the input: the second row is input 3 and leads to page 5, the third is input 1 and leads to
    // page 8.
    const struct
    {
        QString text;
        const char *picture;
        int input;
    } rows[] = {
        {tr("PPM input, such as conventional RC receivers."), "icons/Controller-96.png", 0},
        {tr("NRF controller."), "icons/Online-96.png", 3},
        {tr("ADC input, such as conventional ebike throttles."), "icons/Potentiometer-96.png", 1},
        {tr("Wireless nyko kama nunchuk."), "icons/icons8-fantasy-96.png", 2},
    };
    for (const auto &row : rows) {
        auto *item = new QListWidgetItem(ThemeColors::getIcon(QString::fromLatin1(row.picture)), row.text);
        item->setData(Qt::UserRole, row.input);
        mList->addItem(item);
    }
    mList->setCurrentRow(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mList);
    // The property has no setter, so the field follows the list and cannot change the selection.
    registerField(QStringLiteral("Input"), this, "inputType", SIGNAL(inputTypeChanged()));
    connect(mList, &QListWidget::currentRowChanged, this, &AppGeneralPage::inputTypeChanged);
}

int AppGeneralPage::nextId() const
{
    switch (field(QStringLiteral("Input")).toInt()) {
    case 0:
        return 6;
    case 1:
        return 8;
    case 2:
    case 3:
        return 5;
    default:
        return 10;
    }
}

int AppGeneralPage::inputType() const
{
    const QListWidgetItem *item = mList->currentItem();
    // With no current item the answer is 0, the same as for the first row.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}
