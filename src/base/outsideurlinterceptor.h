#pragma once

#include <QtQml/QQmlAbstractUrlInterceptor>

// Keeps code from a board or a package away from the user's files through
// the URLs its QML hands the engine (pictures, loaders, components, scripts):
// no local file outside Qt's own modules is read or loaded for it. The
// program's own QML and the user's own file are untouched.
class OutsideUrlInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    static OutsideUrlInterceptor *instance();
    QUrl intercept(const QUrl &url, DataType type) override;
    // Where a refused URL points: a resource that never exists.
    static QUrl refusedUrl();
};
