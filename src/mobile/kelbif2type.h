#pragma once

#include "kelbinterface.h"

#include <QtQml/QQmlParserStatus>

// The creatable connection type KelbIf2: a connection object of its own for
// the program's QML and the user's. Board code, whose engine imports the
// same module for its facade, cannot make one.
class KelbIf2Type : public KelbInterface, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit KelbIf2Type(QObject *parent = nullptr);
    void classBegin() override;
    void componentComplete() override { }
};
