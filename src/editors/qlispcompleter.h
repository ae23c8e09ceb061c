#pragma once

#include <QtWidgets/QCompleter>

// Offers the names of ":/languages/lisp.xml", each once, in section order.
class QLispCompleter : public QCompleter
{
    Q_OBJECT

public:
    explicit QLispCompleter(QObject *parent = nullptr);
};
