// The LispBM page's work on the board: upload, stream, read back, erase,
// run and stop, the REPL, help and file information.
#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "helpdialog.h"
#include "historylineedit.h"
#include "ktextbrowser.h"
#include "pagelisp.h"
#include "qcodeeditor.h"
#include "scripteditor.h"
#include "scripttabset.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProgressDialog>

namespace {

QProgressDialog *pageLispBusyDialog(QWidget *parent, const QString &label, const QString &cancel)
{
    auto *dialog = new QProgressDialog(label, cancel, 0, 0, parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->show();
    return dialog;
}

void pageLispCloseDialog(QProgressDialog *dialog)
{
    dialog->close();
    dialog->deleteLater();
}

}

QString PageLisp::importFolder(const ScriptEditor *editor)
{
    const QString path = editor->fileNow();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        return QFileInfo(path).canonicalPath();
    }
    return QDir::currentPath();
}

void PageLisp::noTabOpen()
{
    if (mKelb) {
        mKelb->emitMessageDialog(tr("No tab is open"), QString(), false, false);
    }
}

QTimer *PageLisp::startWatch(QProgressDialog *dialog)
{
    auto *timer = new QTimer(dialog);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, [this, dialog]() {
        if (dialog->isHidden() && dialog->value() > 0) {
            dialog->show();
        }
        if (dialog->wasCanceled()) {
            mLoader.abortDownloadUpload();
        }
    });
    timer->start();
    return timer;
}

bool PageLisp::eraseWithProgress(int size)
{
    QProgressDialog *dialog = pageLispBusyDialog(this, tr("Erasing old script..."), QString());
    const bool ok = mLoader.lispErase(size);
    pageLispCloseDialog(dialog);
    return ok;
}

void PageLisp::on_uploadButton_clicked()
{
    QProgressDialog *dialog = pageLispBusyDialog(this, tr("Erasing..."), tr("Cancel"));
    ScriptEditor *editor = currentEditor();
    if (!editor) {
        noTabOpen();
        pageLispCloseDialog(dialog);
        return;
    }
    const QString code = editor->contentAsText();
    // An empty editor would replace the board's script with nothing: only
    // what the user confirms goes, and then as the erase it amounts to.
    if (code.trimmed().isEmpty()) {
        pageLispCloseDialog(dialog);
        const AskUser::Button answer = AskUser::current()->question(
            this, AskUser::Icon::Warning, tr("Upload Code"),
            tr("The editor is empty: uploading it leaves no script on the board. Erase the board's script?"),
            AskUser::Yes | AskUser::No, AskUser::No);
        if (answer == AskUser::Yes) {
            eraseWithProgress(kEraseButtonSize);
        }
        return;
    }
    const QString folder = importFolder(editor);
    const bool reduce = QSettings().value(QStringLiteral("reduceLisp"), false).toBool();
    const QByteArray image = mLoader.lispPackImports(code, folder, reduce);
    if (image.isEmpty()) {
        pageLispCloseDialog(dialog);
        return;
    }
    // Erased first, a script too large for the board would leave it with none.
    if (!mLoader.lispImageFits(image)) {
        pageLispCloseDialog(dialog);
        return;
    }
    QTimer *watch = startWatch(dialog);
    if (!eraseWithProgress(int(image.size()) + kEraseMargin)) {
        watch->stop();
        pageLispCloseDialog(dialog);
        return;
    }
    const auto progress = connect(&mLoader, &CodeLoader::lispUploadProgress, dialog, [dialog](qint64 b, qint64 t) {
        dialog->setMaximum(int(t));
        dialog->setValue(int(b));
    });
    dialog->setLabelText(tr("Uploading"));
    const bool ok = mLoader.lispUpload(image);
    disconnect(progress);
    watch->stop();
    if (ok && mAutoRunBox->isChecked() && mKelb) {
        mKelb->commands()->lispSetRunning(true);
    }
    pageLispCloseDialog(dialog);
}

void PageLisp::on_streamButton_clicked()
{
    QProgressDialog *dialog = pageLispBusyDialog(this, tr("Streaming..."), QString());
    ScriptEditor *editor = currentEditor();
    if (!editor) {
        noTabOpen();
        pageLispCloseDialog(dialog);
        return;
    }
    mLoader.lispStream(editor->contentAsText().toLocal8Bit(), qint8(mStreamModeBox->currentIndex()));
    pageLispCloseDialog(dialog);
}

void PageLisp::on_readExistingButton_clicked()
{
    QProgressDialog *dialog = pageLispBusyDialog(this, tr("Reading Code..."), tr("Cancel"));
    QTimer *watch = startWatch(dialog);
    const auto progress = connect(&mLoader, &CodeLoader::lispUploadProgress, dialog, [dialog](qint64 b, qint64 t) {
        dialog->setMaximum(int(t));
        dialog->setValue(int(b));
    });
    QString name = QStringLiteral("From KELB");
    const QString code = mLoader.lispRead(this, name);
    if (!code.isEmpty()) {
        mTabSet->createEditorTab(name, code);
    }
    disconnect(progress);
    watch->stop();
    pageLispCloseDialog(dialog);
}

void PageLisp::on_eraseButton_clicked()
{
    eraseWithProgress(kEraseButtonSize);
}

void PageLisp::on_runButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->lispSetRunning(true);
    }
}

void PageLisp::on_stopButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->lispSetRunning(false);
    }
}

void PageLisp::on_replEdit_returnPressed()
{
    if (mKelb) {
        mKelb->commands()->lispSendReplCmd(mReplEdit->text());
    }
    mReplEdit->clear();
}

void PageLisp::on_replHelpButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->lispSendReplCmd(QStringLiteral(":help"));
    }
}

void PageLisp::runBlock(const QString &text)
{
    if (!mKelb) {
        return;
    }
    if (text.size() <= kReplLimit) {
        mKelb->commands()->lispSendReplCmd(text);
        return;
    }
    CodeLoader loader;
    loader.setKelb(mKelb);
    loader.lispStreamString(text, 0);
}

void PageLisp::on_helpButton_clicked()
{
    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("Ctrl + '+'"), tr("Increase font size")},
        {QStringLiteral("Ctrl + '-'"), tr("Decrease font size")},
        {QStringLiteral("Ctrl + space"), tr("Show auto-complete suggestions")},
        {QStringLiteral("Ctrl + '/'"), tr("Toggle auto-comment on line or block")},
        {QStringLiteral("Ctrl + '#'"), tr("Toggle auto-comment on line or block")},
        {QStringLiteral("Ctrl + 'i'"), tr("Auto-indent selected lines")},
        {QStringLiteral("Ctrl + 'f'"), tr("Open search (and replace) bar")},
        {QStringLiteral("Ctrl + 'e'"), tr("Upload (and run if set) application")},
        {QStringLiteral("Ctrl + 'w'"), tr("Stream application")},
        {QStringLiteral("Ctrl + 'q'"), tr("Stop application")},
        {QStringLiteral("Ctrl + 'd'"), tr("Clear console")},
        {QStringLiteral("Ctrl + 's'"), tr("Save file")},
        {QStringLiteral("Ctrl + 'r'"), tr("Run selected block in REPL")},
        {QStringLiteral("Ctrl + Shift + 'd'"), tr("Duplicate current line")},
    };
    QStringList lines;
    for (const auto &k : keys) {
        lines << k.first.leftJustified(19, QLatin1Char(' ')).toHtmlEscaped() + QStringLiteral(": ") + k.second;
    }
    const QString text = QStringLiteral("<b>KELB LispBM Editor</b><br><br>") + tr("For documentation, go to")
        + QStringLiteral(" <a href=\"https://www.lispbm.com/\">lispbm.com</a><br><br>")
        + tr("Questions about LispBM and QML scripting are welcome in the scripting channel of the community chat:")
        + QStringLiteral(" <a href=\"https://www.lispbm.com/community\">community</a><br><br>") + QStringLiteral("<b>")
        + tr("Keyboard Commands") + QStringLiteral("</b><br>") + lines.join(QStringLiteral("<br>"));
    HelpDialog::showHelpMonospace(this, tr("Fernwick Tool Script Editor"), text);
}

void PageLisp::on_infoButton_clicked()
{
    ScriptEditor *editor = currentEditor();
    if (!editor) {
        noTabOpen();
        return;
    }
    const QString code = editor->contentAsText();
    const QString folder = importFolder(editor);
    const qsizetype plain = mLoader.lispPackImports(code, folder, false).size();
    const qsizetype reduced = mLoader.lispPackImports(code, folder, true).size();
    const bool reduce = QSettings().value(QStringLiteral("reduceLisp"), false).toBool();
    HelpDialog::showHelpMonospace(
        this, tr("File Info"),
        QStringLiteral("<b>File Info</b><br><br>Size                : %1<br>Size after reduction: %2<br>Reduction "
                       "enabled   : %3<br><br>The sizes include the size of all imports. All imports that end with "
                       ".lbm or .lisp are also reduced. The reduction option can be enabled in the preferences.")
            .arg(plain)
            .arg(reduced)
            .arg(reduce ? 1 : 0));
}
