// The C code a firmware build takes from the edited set, and the sizes that
// matter to it.

#include "askuser.h"
#include "compressedconfigexport.h"
#include "kbytearray.h"
#include "parametereditor.h"
#include "parsercodegen.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>

namespace {

const QString kPeDefaultConfigName = QStringLiteral("device_config");

}

bool ParameterEditor::isCIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

void ParameterEditor::warnNotWritten(const QString &title, const QString &path)
{
    AskUser::current()->warning(
        this, title, tr("Could not write %1 completely.").arg(QDir::toNativeSeparators(path).toHtmlEscaped()));
}

QString ParameterEditor::configName()
{
    // The name becomes C type and function names, so it must be an
    // identifier; anything else would make code that does not compile.
    const QString configParam = QStringLiteral("config_name");
    if (mParams.hasParam(configParam) && mParams.getParam(configParam)->type == ConfigParam::TypeString) {
        const QString value = mParams.getParamQString(configParam);
        if (value.isEmpty()) {
            return kPeDefaultConfigName;
        }
        if (isCIdentifier(value)) {
            return value;
        }
        AskUser::current()->warning(
            this, tr("Config Name"),
            tr("The parameter config_name holds \"%1\", which is not a C identifier.").arg(value.toHtmlEscaped()));
    }

    for (;;) {
        QString name;
        if (!askText(QStringLiteral("Config Name"), QStringLiteral("Name:"), kPeDefaultConfigName, name)
            || name.isEmpty()) {
            return kPeDefaultConfigName;
        }
        if (isCIdentifier(name)) {
            return name;
        }
        AskUser::current()->warning(this, tr("Config Name"),
                                    tr("\"%1\" is not a C identifier: use letters, digits and \"_\", not starting "
                                       "with a digit.")
                                        .arg(name.toHtmlEscaped()));
    }
}

QString ParameterEditor::exportPrefix()
{
    for (;;) {
        QString prefix;
        if (!askText(QStringLiteral("Optional Filename Prefix"), QStringLiteral("Prefix:"), QString(), prefix)) {
            return QString();
        }
        prefix.replace(QLatin1Char(' '), QLatin1Char('_'));
        // The files must stay in the folder that was chosen for them.
        if (!prefix.contains(QLatin1Char('/')) && !prefix.contains(QLatin1Char('\\'))
            && !prefix.contains(QStringLiteral(".."))) {
            return prefix;
        }
        AskUser::current()->warning(this, tr("Optional Filename Prefix"),
                                    tr("The prefix may not contain \"/\", \"\\\" or \"..\"."));
    }
}

void ParameterEditor::saveCHeader(bool wrapIfdef)
{
    QString path = AskUser::current()->saveFile(this, tr("Choose where to save the configuration header file"),
                                                QStringLiteral("."), tr("h files (*.h)"));
    if (path.isEmpty()) {
        return;
    }
    if (path.contains(QLatin1Char(' '))) {
        AskUser::current()->warning(this, tr("Save header"), tr("Spaces are not allowed in the filename."));
        return;
    }
    if (!path.toLower().endsWith(QStringLiteral(".h"))) {
        path.append(QStringLiteral(".h"));
    }
    if (mParams.saveCDefines(path, wrapIfdef)) {
        showStatusInfo(QStringLiteral("Saved C header"), true);
    } else {
        AskUser::current()->warning(this, tr("Save header"), tr("Could not save header"));
    }
}

void ParameterEditor::on_actionSave_Configuration_C_Header_as_triggered()
{
    saveCHeader(false);
}

void ParameterEditor::on_actionSave_Configuration_C_Header_ifdef_wrapped_as_triggered()
{
    saveCHeader(true);
}

void ParameterEditor::on_actionExportConfigurationParser_triggered()
{
    const QString path
        = AskUser::current()->saveFile(this, tr("Choose where to save the parser C source and header file"),
                                       QStringLiteral("."), tr("C Source/Header files (*.c *.h)"));
    if (path.isEmpty()) {
        return;
    }
    const QString name = configName();
    if (!ParserCodeGen::createParamParserC(&mParams, name, path)) {
        warnNotWritten(tr("Export Configuration Parser"), path);
    }
}

void ParameterEditor::on_actionExportCompressedCArray_triggered()
{
    const QString path
        = AskUser::current()->saveFile(this, tr("Choose where to save the config C source and header file"),
                                       QStringLiteral("."), tr("C Source/Header files (*.c *.h)"));
    if (path.isEmpty()) {
        return;
    }
    const QString name = configName();
    if (!CompressedConfigExport::createCompressedConfigC(&mParams, name, path)) {
        warnNotWritten(tr("Export Compressed C Array"), path);
    }
}

void ParameterEditor::on_actionSave_XML_and_export_config_parser_and_compressed_C_array_triggered()
{
    const QString chosen = AskUser::current()->saveFile(
        this,
        tr("Choose the XML file or one of the C files. All files will be created with default names and/or "
           "overwritten if they already exist in the directory."),
        mLastXmlPath, tr("C Source/Header files (*.c *.h *.xml)"));
    if (chosen.isEmpty()) {
        return;
    }
    const qsizetype cut = qMax(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    const QString dir = chosen.left(cut + 1);
    const QString name = configName();
    const QString prefix = exportPrefix();
    const QString base = dir + prefix;

    // Every file is attempted; those that failed are named together.
    QStringList failed;
    if (!CompressedConfigExport::createCompressedConfigC(&mParams, name, base + QStringLiteral("confxml.c"))) {
        failed << base + QStringLiteral("confxml.c");
    }
    if (!ParserCodeGen::createParamParserC(&mParams, name, base + QStringLiteral("confparser.c"))) {
        failed << base + QStringLiteral("confparser.c");
    }
    if (!mParams.saveCDefines(base + QStringLiteral("conf_default.h"), true)) {
        failed << base + QStringLiteral("conf_default.h");
    }
    if (!mParams.saveParamsXml(base + QStringLiteral("settings.xml"))) {
        failed << base + QStringLiteral("settings.xml");
    }
    if (!failed.isEmpty()) {
        QStringList shown;
        for (const QString &f : std::as_const(failed)) {
            shown << QDir::toNativeSeparators(f).toHtmlEscaped();
        }
        AskUser::current()->warning(
            this, tr("Save XML and export config, parser and compressed C array"),
            tr("Could not write these files completely:<BR>%1").arg(shown.join(QStringLiteral("<BR>"))));
    }
}

void ParameterEditor::on_actionCalculatePacketSize_triggered()
{
    // Every string at its longest, measured on a scratch copy: the edited set
    // keeps its values, even those longer than their maximum length, and its
    // update switch.
    ConfigParams scratch;
    scratch = mParams;
    for (const QString &name : mParams.getSerializeOrder()) {
        ConfigParam *p = scratch.hasParam(name) ? scratch.getParam(name) : nullptr;
        if (!p) {
            qWarning() << "Parameter" << name << "not found.";
            continue;
        }
        if (p->type == ConfigParam::TypeString) {
            p->valString = QString(p->maxLen > 0 ? p->maxLen : 512, QLatin1Char('x'));
        }
    }
    KByteArray vb;
    scratch.serialize(vb);
    AskUser::current()->information(this, tr("Packet Size"), tr("%1 Bytes").arg(vb.size()));
}

void ParameterEditor::on_actionCalculateCompressedCArraySize_triggered()
{
    AskUser::current()->information(this, tr("Compressed XML Size"),
                                    tr("%1 Bytes").arg(mParams.getParamsXmlCompressed().size()));
}
