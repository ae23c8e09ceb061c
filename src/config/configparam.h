#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

// How a double or int parameter travels in the binary configuration.
enum ConfigTxType {
    TX_NONE = 0,
    TX_UINT8 = 1,
    TX_INT8 = 2,
    TX_UINT16 = 3,
    TX_INT16 = 4,
    TX_UINT32 = 5,
    TX_INT32 = 6,
    TX_SCALED16 = 7,
    TX_SCALED32 = 8,
    TX_FLOAT32_AUTO = 9
};

// One parameter of a configuration: its definition and its current value, as a
// plain value record that is copied freely.
class ConfigParam
{
    Q_GADGET

    Q_PROPERTY(QString longName MEMBER longName)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString cDefine MEMBER cDefine)
    Q_PROPERTY(double valDouble MEMBER valDouble)
    Q_PROPERTY(int valInt MEMBER valInt)
    Q_PROPERTY(QString valString MEMBER valString)

public:
    enum Type {
        TypeNone = 0,
        TypeDouble = 1,
        TypeInt = 2,
        TypeString = 3,
        TypeEnum = 4,
        TypeBool = 5,
        TypeBitfield = 6
    };

    ConfigParam();

    // Whether other holds the same value as this one; this parameter's type and
    // transmit settings decide the tolerance.
    bool sameValue(const ConfigParam &other) const;
    // This is the value that was written: true when it differs from before, the
    // board still holds before, and before was a value this one could replace.
    bool isUnappliedChange(const ConfigParam &before, const ConfigParam &readBack) const;

    // The factor from the stored value to the shown one: editorScale, or 1
    // where a definition gives 0 or a value that is not finite. A zero would
    // show every value as 0 and make the way back a division by zero.
    double shownScale() const;
    // Stored or transmitted value to the value an editor or a report shows,
    // and back. Limits go the same way as values.
    double toShown(double stored) const;
    double toStored(double shown) const;

    int type;
    QString longName;
    QString description;
    QString cDefine;
    double valDouble;
    int valInt;
    QString valString;
    QStringList enumNames;
    double maxDouble;
    double minDouble;
    double stepDouble;
    int editorDecimalsDouble;
    int maxInt;
    int minInt;
    int stepInt;
    int maxLen;
    int vTx;
    double vTxDoubleScale;
    QString suffix;
    double editorScale;
    bool editAsPercentage;
    bool showDisplay;
    bool transmittable;
    bool readOnly;
};

Q_DECLARE_METATYPE(ConfigParam)
