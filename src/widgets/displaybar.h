#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

// A centre-zero gauge: a signed value against a full-scale range, with its
// name and its value text under the bar.
class DisplayBar : public QWidget
{
    Q_OBJECT

public:
    explicit DisplayBar(QWidget *parent = nullptr);

    void setName(const QString &name);
    void setValue(double value);
    void setRange(double range);
    void setUnit(const QString &unit);
    void setDecimals(int decimals);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString mName = QStringLiteral("Current");
    double mRange = 60.0;
    double mValue = 0.0;
    QString mUnit = QStringLiteral(" A");
    int mDecimals = 2;
};
