#include "pagecananalyzer.h"

#include "askuser.h"
#include "boardqueries.h"
#include "boardsession.h"
#include "commands.h"
#include "paramtable.h"
#include "utility.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>

PageCanAnalyzer::PageCanAnalyzer(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setContentsMargins(0, 0, 0, 0);

    auto *baud = new QGroupBox(tr("Update CAN Baudrate"), this);
    baud->setObjectName(QStringLiteral("groupBox_2"));
    auto *baudRow = new QHBoxLayout(baud);
    baudRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto *kbits = new QLabel(tr("KBits/sec"), baud);
    kbits->setObjectName(QStringLiteral("label_11"));
    baudRow->addWidget(kbits);
    canBaudBox = new QComboBox(baud);
    canBaudBox->setObjectName(QStringLiteral("canBaudBox"));
    for (const char *rate : {"125", "250", "500", "1000", "10", "20", "50", "75", "100"}) {
        canBaudBox->addItem(tr(rate));
    }
    baudRow->addWidget(canBaudBox);
    updateCanBaudButton = new QPushButton(tr("Start Update"), baud);
    updateCanBaudButton->setObjectName(QStringLiteral("updateCanBaudButton"));
    baudRow->addWidget(updateCanBaudButton);
    baudRow->addStretch(1);
    top->addWidget(baud);

    paramTable = new ParamTable(this);
    paramTable->setObjectName(QStringLiteral("paramTable"));
    paramTable->setMaximumHeight(100);
    top->addWidget(paramTable);

    msgTable = new QTableWidget(0, 11, this);
    msgTable->setObjectName(QStringLiteral("msgTable"));
    msgTable->setHorizontalHeaderLabels({tr("Ext"), tr("ID"), tr("Len"), tr("D0"), tr("D1"), tr("D2"), tr("D3"),
                                         tr("D4"), tr("D5"), tr("D6"), tr("D7")});
    msgTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    msgTable->horizontalHeader()->setDefaultSectionSize(70);
    msgTable->setColumnWidth(1, 120);
    // Rows of one height, and no row numbers: they would all change with each
    // frame once the oldest rows drop, and measuring them costs more than a
    // frame's own cells in a full table.
    msgTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    msgTable->verticalHeader()->hide();
    top->addWidget(msgTable);

    auto *clearRow = new QHBoxLayout();
    clearRow->setObjectName(QStringLiteral("horizontalLayout"));
    auto *clearRx = new QPushButton(tr("Clear"), this);
    clearRx->setObjectName(QStringLiteral("clearRxButton"));
    clearRx->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    clearRx->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Delete-96.png"))));
    clearRow->addWidget(clearRx);
    autoScrollBox = new QCheckBox(tr("Autoscroll"), this);
    autoScrollBox->setObjectName(QStringLiteral("autoScrollBox"));
    autoScrollBox->setChecked(true);
    clearRow->addWidget(autoScrollBox);
    top->addLayout(clearRow);

    auto *send = new QGroupBox(tr("Send Frame"), this);
    send->setObjectName(QStringLiteral("groupBox"));
    auto *grid = new QGridLayout(send);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(3);
    grid->setContentsMargins(3, 3, 3, 3);
    const QStringList heads{tr("Extended"), tr("ID"), tr("D0"), tr("D1"), tr("D2"),
                            tr("D3"),       tr("D4"), tr("D5"), tr("D6"), tr("D7")};
    for (int c = 0; c < heads.size(); ++c) {
        auto *l = new QLabel(heads.at(c), send);
        l->setObjectName(c == 0 ? QStringLiteral("label") : QStringLiteral("label_%1").arg(c + 1));
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, 0, c);
    }
    sendExtBox = new QComboBox(send);
    sendExtBox->setObjectName(QStringLiteral("sendExtBox"));
    sendExtBox->addItems({tr("False"), tr("True")});
    grid->addWidget(sendExtBox, 1, 0);
    sendIdEdit = new QLineEdit(QStringLiteral("0x00000000"), send);
    sendIdEdit->setObjectName(QStringLiteral("sendIdEdit"));
    grid->addWidget(sendIdEdit, 1, 1);
    for (int i = 0; i < 8; ++i) {
        auto *box = new QSpinBox(send);
        box->setObjectName(QStringLiteral("sendD%1Box").arg(i));
        box->setRange(-1, 255);
        box->setValue(i == 0 ? 0 : -1);
        grid->addWidget(box, 1, 2 + i);
        sendBoxes[i] = box;
    }
    auto *sendButton = new QPushButton(tr("Send"), send);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setIcon(QIcon(Utility::getIcon(QStringLiteral("icons/Send File-96.png"))));
    grid->addWidget(sendButton, 1, 10);
    top->addWidget(send);

    QMetaObject::connectSlotsByName(this);
}

PageCanAnalyzer::~PageCanAnalyzer() = default;

void PageCanAnalyzer::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (kelb) {
        reloadParams();
        connect(kelb->commands(), &Commands::canFrameRx, this, &PageCanAnalyzer::canFrameRx);
    }
}

void PageCanAnalyzer::reloadParams()
{
    if (!mKelb) {
        return;
    }
    paramTable->clearParams();
    paramTable->addParamRow(mKelb->appConfig(), QStringLiteral("can_mode"));
    paramTable->addParamRow(mKelb->appConfig(), QStringLiteral("can_baud_rate"));
}

std::optional<quint32> PageCanAnalyzer::parseId(const QString &text)
{
    QString t = text.toLower();
    t.remove(QLatin1Char(' '));
    int base = 10;
    if (t.startsWith(QStringLiteral("0x"))) {
        t = t.mid(2);
        base = 16;
    }
    if (t.isEmpty()) {
        return std::nullopt;
    }
    // Signs are not digits: "-1" or "+5" is not an id.
    for (const QChar c : t) {
        if (!(c.isDigit() || (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, base);
    if (!ok || v > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return quint32(v);
}

void PageCanAnalyzer::canFrameRx(QByteArray data, uint id, bool isExtended)
{
    while (msgTable->rowCount() >= kMaxRows) {
        msgTable->removeRow(0);
    }
    const int row = msgTable->rowCount();
    msgTable->insertRow(row);
    msgTable->setItem(row, 0, new QTableWidgetItem(isExtended ? QStringLiteral("Yes") : QStringLiteral("No")));
    msgTable->setItem(row, 1, new QTableWidgetItem(QStringLiteral("0x%1").arg(quint32(id), 8, 16, QLatin1Char('0'))));
    msgTable->setItem(row, 2, new QTableWidgetItem(QString::number(data.size())));
    for (int i = 0; i < data.size() && i < 8; ++i) {
        msgTable->setItem(
            row, 3 + i, new QTableWidgetItem(QStringLiteral("0x%1").arg(quint8(data.at(i)), 2, 16, QLatin1Char('0'))));
    }
    if (autoScrollBox->isChecked()) {
        msgTable->scrollToBottom();
    }
}

void PageCanAnalyzer::on_sendButton_clicked()
{
    if (!mKelb) {
        return;
    }
    QByteArray data;
    for (QSpinBox *box : sendBoxes) {
        if (box->value() < 0) {
            break;
        }
        data.append(char(quint8(box->value())));
    }
    const std::optional<quint32> id = parseId(sendIdEdit->text());
    if (!id) {
        mKelb->emitMessageDialog(
            tr("Send CAN"),
            tr("Unable to parse ID. ID must be a decimal number, or a hexadecimal number starting with 0x"), false,
            false);
        return;
    }
    mKelb->commands()->forwardCanFrame(data, *id, sendExtBox->currentIndex() == 1);
}

void PageCanAnalyzer::on_clearRxButton_clicked()
{
    msgTable->setRowCount(0);
}

void PageCanAnalyzer::on_updateCanBaudButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (AskUser::current()->question(
            this, AskUser::Icon::Information, tr("Update CAN Baudrate"),
            tr("This is going to update the CAN-bus baudrate on all connected KELB-based devices. This "
               "is only supported in firmware 6.06 or later. If the update fails the CAN-bus might "
               "become unusable until it is reconfigured manually. Do you want to continue?"),
            AskUser::Yes | AskUser::No, AskUser::Yes, Qt::PlainText)
        != AskUser::Yes) {
        return;
    }
    updateCanBaudButton->setEnabled(false);
    QPointer<PageCanAnalyzer> self = this;
    BoardQueries::canUpdateBaudAllBlocking(mKelb, canBaudBox->currentText().toInt());
    // The wait runs the event loop: the page may be gone by now.
    if (!self) {
        return;
    }
    updateCanBaudButton->setEnabled(true);
    QTimer::singleShot(1000, this, [this] {
        if (!mKelb) {
            return;
        }
        if (mKelb->getLastFwRxParams().hwType == HW_TYPE_KELB) {
            mKelb->commands()->getAppConf();
        } else {
            mKelb->commands()->customConfigGet(0, false);
        }
    });
}
