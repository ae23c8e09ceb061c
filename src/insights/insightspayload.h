#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class ConfigParams;
struct MC_VALUES;

// One configuration parameter as the tuning-insights payload describes it:
// its stored value, the editor's label and its trimmed unit.
struct InsightsConfigField
{
    QString name;
    QString label;
    QString unit;
    int type = 0;
    double valDouble = 0.0;
    int valInt = 0;
};

// The payload that describes a controller to a chat model: the two
// configurations with their labels, one realtime sample, the firmware line
// and a sampled log that only keeps allowlisted columns, so position data
// never leaves the machine. Stateless: nothing here fails or remembers.

// The fields of one configuration in its parameter order; empty for null.
QList<InsightsConfigField> insightsConfigFields(ConfigParams *params);

QJsonObject buildInsightsPayload(const QList<InsightsConfigField> &mcFields,
                                 const QList<InsightsConfigField> &appFields, const MC_VALUES &values,
                                 const QStringList &header, const QList<QStringList> &rows, int maxRows,
                                 const QString &firmware, qint64 rowsTotal = -1);

QJsonObject insightsConfigValues(const QList<InsightsConfigField> &fields);
QJsonObject insightsFieldDescriptions(const QList<InsightsConfigField> &fields);
QJsonObject insightsRealtimeValues(const MC_VALUES &values);
QString insightsLogColumnKey(const QString &cell);
const QStringList &insightsLogColumnAllowlist();
QList<int> insightsRowIndices(int total, int limit);

// The payload in the indented form it is shown, sent and saved in.
QByteArray insightsPayloadText(const QJsonObject &payload);

// The built-in instructions: five paragraphs, each followed by an empty line.
QString defaultInsightsPrompt();
// The instructions (the built-in ones when blank), an empty line, "Data:"
// and the indented payload. The payload is always appended.
QString insightsMessage(const QJsonObject &payload, const QString &instructions);
