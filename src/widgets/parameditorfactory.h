#pragma once

#include <QtCore/QString>

class ConfigParams;
class QWidget;

// Makes the editor widget of one parameter by its type, configured and bound
// to its model; the model itself holds no widgets.
class ParamEditorFactory
{
public:
    // Null, with a debug line, for an unknown name or a type without editor.
    static QWidget *getEditor(ConfigParams *params, const QString &name, QWidget *parent = nullptr);
};
