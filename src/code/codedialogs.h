#pragma once

#include <QtCore/QString>

#include <functional>

class QWidget;

// The questions a script read asks the user (save the imports, replace a
// file, which folder), as replaceable hooks: message boxes while a
// QApplication runs, "No" and no folder without one, scripted in tests.
class CodeDialogs
{
public:
    enum class Kind {
        Warning,
        Question,
        Critical
    };

    // True for Yes. A Critical box only informs; its answer is not used.
    using Ask = std::function<bool(QWidget *parent, Kind kind, const QString &title, const QString &text)>;
    // The chosen folder; empty when none was chosen.
    using ChooseFolder = std::function<QString(QWidget *parent, const QString &caption)>;

    Ask ask;
    ChooseFolder chooseFolder;

    // The hooks for the running application.
    static CodeDialogs standard();
};
