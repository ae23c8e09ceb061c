#pragma once

#include "utility.h"

#include <QtQml/QQmlParserStatus>

// The creatable helper type Utility2, for the program's QML and the user's.
// Board code, whose engine imports the same module for its facade, cannot
// make one.
class Utility2Type : public Utility, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit Utility2Type(QObject *parent = nullptr);
    void classBegin() override;
    void componentComplete() override { }
};
