#pragma once

#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

// A percentage bar with a caption under it; setters only store, a 34 ms tick
// repaints when something changed, so callers may set values at any rate.
class DisplayPercentage : public QWidget
{
    Q_OBJECT

public:
    explicit DisplayPercentage(QWidget *parent = nullptr);

    void setText(const QString &text);
    void setDual(bool dual);
    void setValue(double value);
    bool isDual() const;
    QString text() const { return mText; }
    double value() const { return mValue; }

public slots:
    void timerSlot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString mText;
    bool mDual = false;
    double mValue = 0.0;
    QString mPaintedText;
    bool mPaintedDual = false;
    double mPaintedValue = 0.0;
    QTimer *mTimer;
};
