/*
 * Shows what the board prints and sends it the lines typed below, echoing each one first. The
 * constructor builds the widgets and joins the buttons to their slots. setKelb brings in a
 * session, whose printed text then arrives in printReceived. Echo and answers go through the
 * browser's queue and so stay in order, while the "not connected" notice is written straight into
 * the document.
 */
#include "pageterminal.h"

#include "boardsession.h"
#include "commands.h"
#include "historylineedit.h"
#include "ktextbrowser.h"
#include "utility.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

// The object name decides what the button does: connectSlotsByName looks for on_<name>_clicked, so
// renaming a button here without its slot leaves it dead.
QPushButton *toolButton(QWidget *parent, const char *name, const QString &tip, const char *icon)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setToolTip(tip);
    b->setIcon(QIcon(Utility::getIcon(QString::fromLatin1(icon))));
    return b;
}

}

PageTerminal::PageTerminal(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setContentsMargins(0, 0, 0, 0);
    terminalBrowser = new KTextBrowser(this);
    terminalBrowser->setObjectName(QStringLiteral("terminalBrowser"));
    terminalBrowser->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    terminalBrowser->setLineWrapMode(QTextEdit::NoWrap);
    terminalBrowser->setReadOnly(true);
    // An empty terminal says what to type, so it does not look broken.
    terminalBrowser->setPlaceholderText(tr("The board's answers show here. Type a command below and press Enter: "
                                           "help lists every command the board knows, faults shows its latest "
                                           "faults."));
    top->addWidget(terminalBrowser);

    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addWidget(toolButton(this, "helpButton", tr("Send help command to KELB"), "icons/Help-96.png"));
    terminalEdit = new HistoryLineEdit(this);
    terminalEdit->setObjectName(QStringLiteral("terminalEdit"));
    terminalEdit->setPlaceholderText(tr("A command for the board, such as help or faults"));
    row->addWidget(terminalEdit);
    auto *send = toolButton(this, "sendButton", tr("Send command"), "icons/Send File-96.png");
    row->addWidget(send);
    auto *clear = toolButton(this, "clearButton", tr("Clear terminal"), "icons/Delete-96.png");
    row->addWidget(clear);
    top->addLayout(row);

    // Joined by hand, since clearTerminal does not follow the on_<name>_<signal> pattern.
    connect(clear, &QPushButton::clicked, this, &PageTerminal::clearTerminal);
    // Enter clicks the send button, so both ways of sending share one slot.
    connect(terminalEdit, &QLineEdit::returnPressed, send, &QPushButton::click);
    // Has to come after the named buttons exist, as it searches the children present at this
    // moment.
    QMetaObject::connectSlotsByName(this);
}

PageTerminal::~PageTerminal() = default;

void PageTerminal::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (kelb) {
        connect(kelb->commands(), &Commands::printReceived, this, &PageTerminal::printReceived);
    }
}

void PageTerminal::clearTerminal()
{
    terminalBrowser->clear();
    terminalEdit->setFocus();
}

void PageTerminal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    terminalEdit->setFocus();
}

// The line end is added here, so each message starts on its own line.
void PageTerminal::printReceived(QString str)
{
    terminalBrowser->appendQueued(str + QLatin1Char('\n'), false);
}

// An empty line is sent like any other. Without a connection the typed text stays in the edit,
// ready to be sent later.
void PageTerminal::on_sendButton_clicked()
{
    if (mKelb && mKelb->isPortConnected()) {
        // The command goes through the same queue as the answers, so it shows
        // above what the controller prints for it, under the link it went over.
        const QString link = linkInUse();
        // mNamedLink outlives clearTerminal, so a cleared terminal does not name the same link
        // again.
        if (!link.isEmpty() && link != mNamedLink) {
            mNamedLink = link;
            terminalBrowser->appendQueued(link + QLatin1Char('\n'), false);
        }
        Commands *cmds = mKelb->commands();
        QString echo = QStringLiteral("> ") + terminalEdit->text();
        if (cmds->getSendCan()) {
            echo += tr("  (to CAN %1)").arg(cmds->getCanSendId());
        }
        // Queued before the command is sent, or an answer could get in ahead of its echo.
        terminalBrowser->appendQueued(echo + QLatin1Char('\n'), false);
        cmds->sendTerminalCmd(terminalEdit->text());
        terminalEdit->clear();
    } else {
        // On a line of its own, ahead of output still queued, which
        // continues on the next line.
        QTextCursor cursor(terminalBrowser->document());
        cursor.movePosition(QTextCursor::End);
        // The notice ends with a line break, which leaves an empty last block, so repeated notices
        // follow each other without blank lines.
        if (!cursor.block().text().isEmpty()) {
            cursor.insertBlock();
        }
        cursor.insertText(QStringLiteral("KELB not connected\n"));
    }
    terminalEdit->setFocus();
}

QString PageTerminal::linkInUse() const
{
    // The connection object names its open links ("Connected (TCP) to ...");
    // a session without that call names none.
    QString name;
    if (mKelb && mKelb->metaObject()->indexOfMethod("getConnectedPortName()") >= 0) {
        // The method is called by name, so its return type must stay QString. The direct
        // connection makes the call finish, and fill name, before this returns.
        QMetaObject::invokeMethod(mKelb.data(), "getConnectedPortName", Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, name));
    }
    return name;
}

// Replaces whatever was typed, and takes the same path as a typed command.
void PageTerminal::on_helpButton_clicked()
{
    terminalEdit->setText(QStringLiteral("help"));
    on_sendButton_clicked();
}
