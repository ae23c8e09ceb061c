// The motor comparison page's custom tests: a QML file of the user's own,
// wrapped in an import header, created by the loader in the page's QML view,
// and called by function name.
#include "askuser.h"
#include "pagemotorcomparison.h"
#include "pagemotorcomparisonform.h"
#include "regularfile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaMethod>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtQml/QJSValue>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>

#include <limits>

namespace {

const QUrl kMotorCompLoader(QStringLiteral("qrc:/res/qml/DynamicLoader.qml"));

// A test file is the user's own script, read whole; anything larger than
// this is not one.
constexpr qint64 kMotorCompMaxQmlBytes = 16 * 1024 * 1024;

// How many entries of a returned list are ever looked at.
constexpr int kMotorCompParamCount = 12;
constexpr int kMotorCompNameCount = 8;

// A list the test returned, read entry by entry without converting the rest:
// a script may hand back a very long array.
class MotorCompList
{
public:
    explicit MotorCompList(const QVariant &value)
    {
        if (value.metaType() == QMetaType::fromType<QJSValue>()) {
            const QJSValue js = value.value<QJSValue>();
            if (js.isArray()) {
                mJs = js;
                mSize = qMax(0, js.property(QStringLiteral("length")).toInt());
                mIsList = true;
            }
            return;
        }
        // Texts and byte arrays convert to lists, but a test that returns
        // one has not returned a list of values; neither has an object.
        const int id = value.typeId();
        if (id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QVariantMap
            || !value.isValid()) {
            return;
        }
        if (value.canConvert<QVariantList>()) {
            mList = value.toList();
            mSize = int(qMin<qsizetype>(mList.size(), std::numeric_limits<int>::max()));
            mIsList = true;
        }
    }

    bool isList() const { return mIsList; }
    int size() const { return mSize; }

    QVariant at(int i) const
    {
        if (!mJs.isUndefined()) {
            return mJs.property(quint32(i)).toVariant();
        }
        return mList.at(i);
    }

private:
    QVariantList mList;
    QJSValue mJs;
    int mSize = 0;
    bool mIsList = false;
};

// A number of any numeric type; texts, objects and the rest are 0.
double motorCompNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return v.toDouble();
    default:
        return 0.0;
    }
}

// A scalar result as a plain value: the engine may hand back its own wrapper.
QVariant motorCompPlain(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<QJSValue>()) {
        const QJSValue js = v.value<QJSValue>();
        if (js.isString() || js.isNumber() || js.isBool()) {
            return js.toVariant();
        }
        return QVariant();
    }
    return v;
}

} // namespace

QObject *PageMotorComparison::qmlTestObject() const
{
    QQuickItem *root = mUi->qmlWidget->rootObject();
    if (!root) {
        return nullptr;
    }
    return root->findChild<QObject *>(QStringLiteral("idComp"));
}

bool PageMotorComparison::callQml(const char *function, QVariant *result, const QVariantList &args)
{
    QObject *test = qmlTestObject();
    if (!test) {
        return false;
    }
    // Looked up first: a test without the function is an answer, not a
    // fault to report on every call.
    const QMetaObject *meta = test->metaObject();
    QMetaMethod method;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.name() == function && m.parameterCount() == args.size() && m.methodType() != QMetaMethod::Signal) {
            method = m;
            break;
        }
    }
    if (!method.isValid()) {
        return false;
    }

    QScopedValueRollback<int> depth(mQmlCallDepth, mQmlCallDepth + 1);
    QVariant ret;
    bool ok = false;
    switch (args.size()) {
    case 0:
        ok = method.invoke(test, Qt::DirectConnection, Q_RETURN_ARG(QVariant, ret));
        break;
    case 1:
        ok = method.invoke(test, Qt::DirectConnection, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, args[0]));
        break;
    case 2:
        ok = method.invoke(test, Qt::DirectConnection, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, args[0]),
                           Q_ARG(QVariant, args[1]));
        break;
    default:
        break;
    }
    if (ok && result) {
        *result = ret;
    }
    return ok;
}

void PageMotorComparison::whenOutsideQml(void (PageMotorComparison::*action)())
{
    if (mQmlCallDepth > 0) {
        QTimer::singleShot(0, this, action);
    } else {
        (this->*action)();
    }
}

PageMotorComparison::QmlParams PageMotorComparison::paramsFromResult(const QVariant &result, bool *isList)
{
    QmlParams p{};
    const MotorCompList list(result);
    *isList = list.isList();
    const int n = list.size();
    if (!list.isList() || n < 2) {
        return p;
    }
    for (int i = 0; i < 6 && i < n; ++i) {
        p[i] = motorCompNumber(list.at(i));
    }
    if (n >= kMotorCompParamCount) {
        for (int i = 6; i < kMotorCompParamCount; ++i) {
            p[i] = motorCompNumber(list.at(i));
        }
    } else {
        for (int i = 0; i < 6; ++i) {
            p[6 + i] = p[i];
        }
    }
    return p;
}

PageMotorComparison::QmlParams PageMotorComparison::qmlProgressToParams(double progress)
{
    QVariant result;
    if (!callQml("progressToParams", &result, {QVariant(progress)})) {
        return QmlParams{};
    }
    bool isList = false;
    const QmlParams p = paramsFromResult(result, &isList);
    if (isList && !mQmlNamesRead) {
        mQmlNamesRead = true;
        qmlUpdateExtraNames();
    }
    return p;
}

void PageMotorComparison::qmlProgressSelected(double progress)
{
    if (mQmlSelectedOk) {
        mQmlSelectedOk = callQml("progressSelected", nullptr, {QVariant(progress)});
    }
}

QString PageMotorComparison::qmlXAxisName()
{
    const QString fallback = tr("Progress");
    if (!mQmlXAxisNameOk) {
        return fallback;
    }
    QVariant result;
    if (callQml("xAxisName", &result)) {
        const QVariant v = motorCompPlain(result);
        if (v.isValid() && v.canConvert<QString>()) {
            return v.toString();
        }
    }
    mQmlXAxisNameOk = false;
    return fallback;
}

double PageMotorComparison::qmlXAxisMin()
{
    if (!mQmlXAxisMinOk) {
        return 0.0;
    }
    QVariant result;
    if (callQml("xAxisMin", &result)) {
        bool ok = false;
        const double v = motorCompPlain(result).toDouble(&ok);
        if (ok) {
            return v;
        }
    }
    mQmlXAxisMinOk = false;
    return 0.0;
}

double PageMotorComparison::qmlXAxisMax()
{
    if (!mQmlXAxisMaxOk) {
        return 1.0;
    }
    QVariant result;
    if (callQml("xAxisMax", &result)) {
        bool ok = false;
        const double v = motorCompPlain(result).toDouble(&ok);
        if (ok) {
            return v;
        }
    }
    mQmlXAxisMaxOk = false;
    return 1.0;
}

void PageMotorComparison::qmlUpdateExtraNames()
{
    QVariant result;
    if (!callQml("extraNames", &result)) {
        return;
    }
    const MotorCompList list(result);
    if (!list.isList()) {
        return;
    }
    for (int i = 0; i < kMotorCompNameCount && i < list.size(); ++i) {
        const QVariant name = motorCompPlain(list.at(i));
        if (!name.isValid() || !name.canConvert<QString>()) {
            continue;
        }
        QTableWidget *table = i < 4 ? mUi->m1PlotTable : mUi->m2PlotTable;
        if (QTableWidgetItem *item = table->item(19 + i % 4, 0)) {
            item->setText(name.toString());
        }
    }
}

void PageMotorComparison::qmlSendMotorData()
{
    // The models point at the page's configurations: handed over before
    // those were ever read, every operation in the test would see nothing.
    if (!mQmlMotorDataOk || !loadConfigs()) {
        return;
    }
    const MotorData b = freshMotor(2);
    const MotorData a = freshMotor(1);
    mQmlMotorDataOk = callQml("motorDataUpdated", nullptr, {QVariant::fromValue(a), QVariant::fromValue(b)});
}

void PageMotorComparison::on_qmlChooseButton_clicked()
{
    const QFileInfo current(mUi->qmlFileEdit->text());
    const QString path = AskUser::current()->openFile(
        this, tr("QML File"), current.exists() ? current.canonicalFilePath() : QString(), tr("QML files (*.qml)"));
    if (!path.isEmpty()) {
        mUi->qmlFileEdit->setText(path);
    }
}

QString PageMotorComparison::wrappedQml(const QString &path, const QString &text) const
{
    QString header;
    const QFileInfo file(path);
    const QDir dir = file.absoluteDir();
    if (dir.exists()) {
        // An encoded file URL of the absolute folder: a relative or
        // "file:/"-glued path would name a host or the wrong folder, and
        // encoding leaves no quote or backslash to end the string early.
        QString url = QUrl::fromLocalFile(dir.absolutePath()).toString(QUrl::FullyEncoded);
        url.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        header += QStringLiteral("import \"%1\";").arg(url);
    }
    header += QStringLiteral("import Holmer.kelb.kelbinterface 1.0;");
    header += QStringLiteral("import \"qrc:/mobile\";");
    return header + text;
}

void PageMotorComparison::on_qmlRunButton_clicked()
{
    if (mQmlCallDepth > 0) {
        whenOutsideQml(&PageMotorComparison::on_qmlRunButton_clicked);
        return;
    }
    const QString path = mUi->qmlFileEdit->text();
    QByteArray data;
    QString error;
    if (!RegularFile::read(path, kMotorCompMaxQmlBytes, &data, &error)) {
        showMessage(tr("Open QML"), tr("Could not open file."));
        return;
    }
    const QString text = QString::fromUtf8(data);

    mUi->qmlWidget->setSource(kMotorCompLoader);
    mUi->qmlWidget->engine()->clearComponentCache();
    const QString wrapped = wrappedQml(path, text);

    QTimer::singleShot(500, this, &PageMotorComparison::qmlStart);
    {
        // The test's own start-up code runs inside this emission.
        QScopedValueRollback<int> depth(mQmlCallDepth, mQmlCallDepth + 1);
        emit reloadQml(wrapped);
    }

    mQmlXAxisNameOk = true;
    mQmlXAxisMinOk = true;
    mQmlXAxisMaxOk = true;
    mQmlSelectedOk = true;
    mQmlMotorDataOk = true;
    mQmlNamesRead = false;
}

void PageMotorComparison::on_qmlStopButton_clicked()
{
    if (mQmlCallDepth > 0) {
        whenOutsideQml(&PageMotorComparison::on_qmlStopButton_clicked);
        return;
    }
    mUi->qmlWidget->setSource(QUrl());
}

void PageMotorComparison::qmlStart()
{
    if (QObject *test = qmlTestObject()) {
        // A second start within the delay finds the same object: one
        // connection each, or every change would run the test twice.
        const QMetaObject *meta = test->metaObject();
        if (meta->indexOfSignal("testChanged()") >= 0) {
            connect(test, SIGNAL(testChanged()), this, SLOT(qmlTestChanged()), Qt::UniqueConnection);
        }
        if (meta->indexOfSignal("namesUpdated()") >= 0) {
            connect(test, SIGNAL(namesUpdated()), this, SLOT(qmlNamesUpdated()), Qt::UniqueConnection);
        }
    }
    // A motor file that does not load has been reported once; the run would
    // only say so again.
    if (!loadConfigs()) {
        return;
    }
    qmlSendMotorData();
    on_testRunButton_clicked();
}

void PageMotorComparison::qmlTestChanged()
{
    QTimer::singleShot(0, this, &PageMotorComparison::on_testRunButton_clicked);
}

void PageMotorComparison::qmlNamesUpdated()
{
    QTimer::singleShot(0, this, &PageMotorComparison::qmlUpdateExtraNames);
}
