#pragma once

#include "configparam.h"
#include "kbytearray.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QFile;
class AtomicFile;
class QXmlStreamReader;
class QXmlStreamWriter;

// A subgroup name with its entries (parameter names or "::sep::" separators).
using ParamSubgroup = QPair<QString, QStringList>;
// A group name with its subgroups.
using ParamGroup = QPair<QString, QList<ParamSubgroup>>;

// One configuration as a named set of parameters: definitions and values, the
// orders they are shown and transmitted in, their grouping, and their forms in
// XML, in the controller's binary layout and as a C header. Widget editors for
// single parameters live with the editor widgets, not here.
class ConfigParams : public QObject
{
    Q_OBJECT

public:
    explicit ConfigParams(QObject *parent = nullptr);
    ConfigParams &operator=(const ConfigParams &other);

    // Store
    Q_INVOKABLE void addParam(const QString &name, const ConfigParam &param);
    Q_INVOKABLE void deleteParam(const QString &name);
    Q_INVOKABLE void clearParams();
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE bool hasParam(const QString &name) const;
    ConfigParam *getParam(const QString &name);
    Q_INVOKABLE ConfigParam getParamCopy(const QString &name) const;
    Q_INVOKABLE QStringList getParamOrder() const;
    void setParamOrder(const QStringList &order);
    QStringList getSerializeOrder() const;
    void setSerializeOrder(const QStringList &order);

    // Type queries
    Q_INVOKABLE bool isParamDouble(const QString &name) const;
    Q_INVOKABLE bool isParamInt(const QString &name) const;
    Q_INVOKABLE bool isParamQString(const QString &name) const;
    Q_INVOKABLE bool isParamEnum(const QString &name) const;
    Q_INVOKABLE bool isParamBool(const QString &name) const;
    Q_INVOKABLE bool isParamBitfield(const QString &name) const;

    // Typed values
    Q_INVOKABLE double getParamDouble(const QString &name) const;
    Q_INVOKABLE int getParamInt(const QString &name) const;
    Q_INVOKABLE int getParamEnum(const QString &name) const;
    Q_INVOKABLE QString getParamQString(const QString &name) const;
    Q_INVOKABLE bool getParamBool(const QString &name) const;

    // Attributes
    Q_INVOKABLE QString getLongName(const QString &name) const;
    Q_INVOKABLE QString getDescription(const QString &name) const;
    Q_INVOKABLE double getParamMaxDouble(const QString &name) const;
    Q_INVOKABLE double getParamMinDouble(const QString &name) const;
    Q_INVOKABLE double getParamStepDouble(const QString &name) const;
    Q_INVOKABLE int getParamDecimalsDouble(const QString &name) const;
    Q_INVOKABLE int getParamMaxInt(const QString &name) const;
    Q_INVOKABLE int getParamMinInt(const QString &name) const;
    Q_INVOKABLE int getParamStepInt(const QString &name) const;
    Q_INVOKABLE int getParamMaxLen(const QString &name) const;
    Q_INVOKABLE QStringList getParamEnumNames(const QString &name) const;
    // The factor editors multiply by; never 0, so that the way back divides.
    Q_INVOKABLE double getParamEditorScale(const QString &name) const;
    Q_INVOKABLE QString getParamSuffix(const QString &name) const;
    Q_INVOKABLE bool getParamEditAsPercentage(const QString &name) const;
    Q_INVOKABLE bool getParamShowDisplay(const QString &name) const;
    Q_INVOKABLE bool getParamTransmittable(const QString &name) const;
    Q_INVOKABLE bool isParamReadOnly(const QString &name) const;

    void setLongName(const QString &name, const QString &longName);
    void setDescription(const QString &name, const QString &description);
    void setParamReadOnly(const QString &name, bool readOnly);

    // Update gate
    Q_INVOKABLE void setUpdatesEnabled(bool updatesEnabled);
    Q_INVOKABLE bool getUpdatesEnabled() const;
    Q_INVOKABLE void setUpdateOnly(const QString &name);
    Q_INVOKABLE QString getUpdateOnly() const;
    int getUpdateCount() const;
    int getConfigVersion() const;

    // Binary configuration
    Q_INVOKABLE void serialize(KByteArray &vb);
    Q_INVOKABLE bool deSerialize(KByteArray &vb);
    quint32 getSignature();
    void getParamSerial(KByteArray &vb, const QString &name);
    void setParamSerial(KByteArray &vb, const QString &name, QObject *src);

    // Values XML
    void getXML(QXmlStreamWriter &stream, const QString &configName);
    bool setXML(QXmlStreamReader &stream, const QString &configName);
    Q_INVOKABLE bool saveXml(const QString &fileName, const QString &configName);
    Q_INVOKABLE bool loadXml(const QString &fileName, const QString &configName);
    Q_INVOKABLE bool testXml(const QString &fileName, const QString &configName);
    QString getXmlStatus() const;
    QString saveCompressed(const QString &configName);
    bool loadCompressed(const QString &data, const QString &configName);
    bool getRenamedParam(const QString &name, double value, QString &newName, double &newValue) const;
    bool updateRenamedParam(const QString &name, double value);

    // Definition XML
    void getParamsXML(QXmlStreamWriter &stream);
    bool setParamsXML(QXmlStreamReader &stream);
    bool saveParamsXml(const QString &fileName);
    bool loadParamsXml(const QString &fileName);
    QByteArray getParamsXmlCompressed();
    bool loadParamsXmlCompressed(const QByteArray &data);

    // C header
    bool saveCDefines(const QString &fileName, bool ifdefWrapped);

    // Grouping
    Q_INVOKABLE QStringList getParamGroups() const;
    Q_INVOKABLE QStringList getParamSubgroups(const QString &group) const;
    Q_INVOKABLE QStringList getParamsFromSubgroup(const QString &group, const QString &subgroup) const;
    QList<ParamGroup> getGrouping() const;
    void setGrouping(const QList<ParamGroup> &grouping);
    void addGroup(const QString &group);
    bool addSubgroup(const QString &group, const QString &subgroup);
    bool addSubgroupParam(const QString &group, const QString &subgroup, const QString &param);
    bool removeGroup(const QString &group);
    bool removeSubgroup(const QString &group, const QString &subgroup);
    bool removeSubgroupParam(const QString &group, const QString &subgroup, const QString &param);
    bool moveGroupUp(const QString &group);
    bool moveGroupDown(const QString &group);
    bool moveSubgroupUp(const QString &group, const QString &subgroup);
    bool moveSubgroupDown(const QString &group, const QString &subgroup);
    bool moveSubgroupParamUp(const QString &group, const QString &subgroup, const QString &param);
    bool moveSubgroupParamDown(const QString &group, const QString &subgroup, const QString &param);
    bool renameGroup(const QString &group, const QString &newName);
    bool renameSubgroup(const QString &group, const QString &subgroup, const QString &newName);
    bool renameSubgroupParam(const QString &group, const QString &subgroup, const QString &param,
                             const QString &newParam);

    // Comparison
    QStringList differingParams(const ConfigParams &other) const;

signals:
    void paramChangedDouble(QObject *src, QString name, double newParam);
    void paramChangedInt(QObject *src, QString name, int newParam);
    void paramChangedEnum(QObject *src, QString name, int newParam);
    void paramChangedQString(QObject *src, QString name, QString newParam);
    void paramChangedBool(QObject *src, QString name, bool newParam);
    void updateRequested();
    void updateRequestDefault();
    void updated();
    void savingXml();

public slots:
    void updateParamDouble(const QString &name, double param, QObject *src = nullptr);
    void updateParamInt(const QString &name, int param, QObject *src = nullptr);
    void updateParamEnum(const QString &name, int param, QObject *src = nullptr);
    void updateParamString(const QString &name, QString param, QObject *src = nullptr);
    void updateParamBool(const QString &name, bool param, QObject *src = nullptr);
    void updateParamFromOther(const QString &name, const ConfigParam &other, QObject *src);
    void requestUpdate();
    void requestUpdateDefault();
    void updateDone();

private:
    // A field of the binary configuration as read, before the gate decides on it.
    struct SerialField
    {
        bool present = false;
        double valDouble = 0.0;
        int valInt = 0;
        QString valString;
    };

    // Lookup that warns "not found" for a missing name.
    const ConfigParam *findParam(const QString &name) const;
    // Lookup that also warns "wrong type" when the type is not accepted.
    const ConfigParam *findTyped(const QString &name, std::initializer_list<int> types) const;
    bool gateOpen(const QString &name) const;
    // Stores a value that differs from the stored one and signals it; the gate
    // has already been passed.
    void storeValue(const QString &name, ConfigParam &p, const SerialField &value, QObject *src);
    bool readSerialField(KByteArray &vb, const QString &name, SerialField &out) const;
    // A value text of a values file converted for p. Empty when it can be
    // stored as written; otherwise why not (not a number, not finite, or
    // outside what p's field on the wire holds), naming the parameter and
    // the text. The parameter's own limits play no part.
    QString valueFromXml(const QString &name, const ConfigParam &p, const QString &text, SerialField &out) const;
    // The same check for a value that arrived under an old name.
    QString renamedValueRefusal(const QString &name, const QString &text, double value) const;
    QString valueRefusal(const QString &name, const QString &text, const char *reason) const;
    // Stores a value under a current name by that parameter's type, through
    // the gate; false for a type that takes no number.
    bool storeRenamedValue(const QString &newName, double newValue);

    // Search helpers of the grouping; -1 when nothing matches.
    int findGroup(const QString &group) const;
    bool findSubgroup(const QString &group, const QString &subgroup, int &gi, int &si) const;
    bool findSubgroupParam(const QString &group, const QString &subgroup, const QString &param, int &gi, int &si,
                           int &pi) const;

    // Files are written through AtomicFile: the old file stays whole until the
    // new one is complete and on the disk. Both set the status and warn on
    // failure.
    bool openForWriting(AtomicFile &file);
    bool commitFile(AtomicFile &file, bool writeOk);
    // "text: reason", or text alone when the system gave none.
    static QString withReason(const QString &text, const QString &reason);
    // The whole file, which must be a regular one of a sane size: a device or
    // FIFO named as a configuration would otherwise be read for ever.
    bool readForParsing(const QString &fileName, QByteArray *bytes);
    // The document parsed by a reader over a device, which decodes a block at
    // a time: handed the array itself, the reader holds the whole document
    // twice more, as UTF-16.
    static bool parseDocument(const QByteArray &document, const std::function<bool(QXmlStreamReader &)> &parse);
    static constexpr qint64 kMaxXmlFile = 64 * 1024 * 1024;
    void setStatusWarn(const QString &status);

    // At most six significant digits, the shorter of fixed and exponent form.
    static QString doubleText(double value);
    // Truncation toward zero, clamped to the int range (NaN gives 0).
    static int truncToInt(double value);

    QHash<QString, ConfigParam> params;
    QStringList paramOrder;
    QString updateOnlyName;
    bool updatesEnabled = true;
    QStringList serializeOrder;
    QString xmlStatus;
    QList<ParamGroup> grouping;
    int configVersion = 4;
    int updateCount = 0;
};
