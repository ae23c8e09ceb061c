#pragma once

#include "boardview.h"

// Stands in for the 3D board view until that view is part of the build: it
// keeps the attitude it is given and says in its area that the view is
// missing.
class BoardViewPlaceholder : public BoardView
{
    Q_OBJECT

public:
    explicit BoardViewPlaceholder(QWidget *parent = nullptr);

    void setRollPitchYaw(double roll, double pitch, double yaw) override;

    double roll() const { return mRoll; }
    double pitch() const { return mPitch; }
    double yaw() const { return mYaw; }
    int updates() const { return mUpdates; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double mRoll = 0.0;
    double mPitch = 0.0;
    double mYaw = 0.0;
    int mUpdates = 0;
};
