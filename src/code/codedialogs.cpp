/*
 * Builds the default question hooks on Qt's message boxes and folder dialog, falling back to
 * answers that need no user when no widget application runs.
 */
#include "codedialogs.h"

#include <QtCore/QDebug>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace {

bool hasWidgets()
{
    // A plain QCoreApplication, or none at all, gives false; creating a widget there would abort
    // the program.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

CodeDialogs CodeDialogs::standard()
{
    CodeDialogs d;
    d.ask = [](QWidget *parent, Kind kind, const QString &title, const QString &text) {
        // Tested on each call, so hooks made before the application object exists still show boxes
        // once it runs.
        if (!hasWidgets()) {
            // Nobody to ask: the answer that writes nothing.
            qWarning().noquote() << title + QStringLiteral(":") << text;
            return false;
        }
        switch (kind) {
        case Kind::Warning:
            // Only Yes gives true; any other way of ending the box counts as No.
            return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        case Kind::Question:
            return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        case Kind::Critical:
            QMessageBox::critical(parent, title, text, QMessageBox::Ok);
            return false;
        }
        return false;
    };
    d.chooseFolder = [](QWidget *parent, const QString &caption) {
        if (!hasWidgets()) {
            return QString();
        }
        return QFileDialog::getExistingDirectory(parent, caption, QString(), QFileDialog::ShowDirsOnly);
    };
    return d;
}
