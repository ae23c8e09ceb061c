#pragma once

#include <QtCore/QObject>

// What board code sees as QmlUi: nothing of the host. The name is there so
// that code written for the loaders' context objects finds it.
class BoardQmlUiFacade : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};
