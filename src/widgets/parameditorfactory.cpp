/*
 * Chooses the editor class by parameter type, names the editor, and binds it to the model last.
 * Double and int editors also get their display settings from the parameter before binding, while
 * the other types go through plainEditor. Every editor made then passes the same read-only step.
 */
#include "parameditorfactory.h"

#include "configparam.h"
#include "configparams.h"
#include "parameditbitfield.h"
#include "parameditbool.h"
#include "parameditdouble.h"
#include "parameditenum.h"
#include "parameditint.h"
#include "parameditstring.h"

#include <QtCore/QDebug>

namespace {

// For editors that need only a name and a model. The name goes in first because binding looks the
// parameter up by it.
template <typename Editor> Editor *plainEditor(ConfigParams *params, const QString &name, QWidget *parent)
{
    auto *editor = new Editor(parent);
    editor->setName(name);
    editor->setConfig(params);
    return editor;
}

}

QWidget *ParamEditorFactory::getEditor(ConfigParams *params, const QString &name, QWidget *parent)
{
    if (!params) {
        return nullptr;
    }
    // getParam writes the "not found" line itself.
    const ConfigParam *found = params->getParam(name);
    if (!found) {
        return nullptr;
    }
    // A copy: binding looks the parameter up again.
    const ConfigParam copy = *found;
    const ConfigParam *param = &copy;

    QWidget *editor = nullptr;
    switch (param->type) {
    case ConfigParam::TypeDouble: {
        auto *e = new ParamEditDouble(parent);
        e->setName(name);
        e->setSuffix(param->suffix);
        e->setDecimals(param->editorDecimalsDouble);
        e->setShowAsPercentage(param->editAsPercentage);
        e->showDisplay(param->showDisplay);
        e->setConfig(params);
        editor = e;
        break;
    }
    case ConfigParam::TypeInt: {
        auto *e = new ParamEditInt(parent);
        e->setName(name);
        e->setSuffix(param->suffix);
        e->setShowAsPercentage(param->editAsPercentage);
        e->showDisplay(param->showDisplay);
        e->setConfig(params);
        editor = e;
        break;
    }
    case ConfigParam::TypeString:
        editor = plainEditor<ParamEditString>(params, name, parent);
        break;
    case ConfigParam::TypeEnum:
        editor = plainEditor<ParamEditEnum>(params, name, parent);
        break;
    case ConfigParam::TypeBool:
        editor = plainEditor<ParamEditBool>(params, name, parent);
        break;
    case ConfigParam::TypeBitfield:
        editor = plainEditor<ParamEditBitfield>(params, name, parent);
        break;
    // No editor has been created on this path, so there is nothing to delete before returning
    // null.
    default:
        qDebug() << "no editor for" << name << "could be created";
        return nullptr;
    }

    if (param->readOnly) {
        // Qt disables child widgets along with their parent, so the boxes and buttons inside take
        // no input. Signals from the model still reach the editor's slots.
        editor->setEnabled(false);
        editor->setToolTip(
            QObject::tr("Read only: what this field holds on the connected device is not known to this Tool."));
    }
    return editor;
}
