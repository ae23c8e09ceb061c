#pragma once

#include <QtCore/QString>

#include <functional>

class QWidget;

// The modal warning box of the mapping widgets and pages, replaceable so that
// tests answer it instead of leaving it open.
class WarningBox
{
public:
    using Handler = std::function<void(QWidget *parent, const QString &title, const QString &text)>;

    static void show(QWidget *parent, const QString &title, const QString &text);
    // An empty handler puts the real box back.
    static void setHandler(Handler handler);
};
