#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// One file packed into a script image: the name the script imports it under
// and its bytes, without the terminating zero the image adds.
struct LispImport
{
    QString name;
    QByteArray data;
};
