/*
 * Declares the state behind an overlay speedometer and offers it to QML as properties. Values come
 * in from a board session, or from the host through the invokable setters, and are kept as texts,
 * fills and nominal points. Each group of properties shares one change signal: figures, colours,
 * style, edge values, polling and showing. Derived properties such as metrics and edgeColor have
 * no field of their own and are worked out on reading, so a setter that affects them has to emit
 * edgeChanged too.
 */
#pragma once

#include "boardsession.h"
#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <functional>

// The figures, bars and colours of the overlay speedometer that stays on top
// of other apps while a vehicle is connected; it polls the board itself while
// showing and the hosting page does not poll. It draws nothing.
class SpeedoOverlay : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString speed READ speed NOTIFY figuresChanged)
    Q_PROPERTY(QString unit READ unit NOTIFY figuresChanged)
    Q_PROPERTY(QString power READ power NOTIFY figuresChanged)
    Q_PROPERTY(QString battery READ battery NOTIFY figuresChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
    Q_PROPERTY(bool hostPolling READ hostPolling WRITE setHostPolling NOTIFY pollingChanged)
    Q_PROPERTY(QColor ground READ ground WRITE setGround NOTIFY colorsChanged)
    Q_PROPERTY(QColor text READ text WRITE setText NOTIFY colorsChanged)
    Q_PROPERTY(QColor dim READ dim WRITE setDim NOTIFY colorsChanged)
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(QString edgeSide READ edgeSide WRITE setEdgeSide NOTIFY styleChanged)
    Q_PROPERTY(QString fillBy READ fillBy WRITE setFillBy NOTIFY styleChanged)
    Q_PROPERTY(QString cornerTL READ cornerTL WRITE setCornerTL NOTIFY styleChanged)
    Q_PROPERTY(QString cornerTR READ cornerTR WRITE setCornerTR NOTIFY styleChanged)
    Q_PROPERTY(QString cornerBL READ cornerBL WRITE setCornerBL NOTIFY styleChanged)
    Q_PROPERTY(QString cornerBR READ cornerBR WRITE setCornerBR NOTIFY styleChanged)
    Q_PROPERTY(QString tempSource READ tempSource WRITE setTempSource NOTIFY styleChanged)
    Q_PROPERTY(int edgeWidth READ edgeWidth WRITE setEdgeWidth NOTIFY styleChanged)
    Q_PROPERTY(bool night READ night WRITE setNight NOTIFY styleChanged)
    Q_PROPERTY(QVariantMap metrics READ metrics NOTIFY edgeChanged)
    Q_PROPERTY(double edgeFill READ edgeFill NOTIFY edgeChanged)
    Q_PROPERTY(double edgeNominal READ edgeNominal NOTIFY edgeChanged)
    Q_PROPERTY(double edgeBattery READ edgeBattery NOTIFY edgeChanged)
    Q_PROPERTY(QColor edgeColor READ edgeColor NOTIFY edgeChanged)
    Q_PROPERTY(QColor edgeBatteryColor READ edgeBatteryColor NOTIFY edgeChanged)
    Q_PROPERTY(bool edgeFault READ edgeFault NOTIFY edgeChanged)

public:
    // Five requests a second while the timer runs.
    static constexpr int pollIntervalMs = 200;
    // setEdgeWidth() holds any width within these two bounds.
    static constexpr int minEdgeWidth = 2;
    static constexpr int maxEdgeWidth = 24;

    // What the overlay needs of the connection beyond the board session: the
    // unit the rider reads speed in, and the speed the dashboard shows for a
    // motor speed and current (a map with "speed" and "label"). Without them
    // it shows km/h and the motor's speed.
    struct Hooks
    {
        // Both functions may be left empty; they are tested before each call.
        std::function<bool()> useImperialUnits;
        std::function<QVariantMap(double motorSpeed, double motorCurrent)> dashSpeed;
    };
    using HooksFor = std::function<Hooks(BoardSession *session)>;

    explicit SpeedoOverlay(QObject *parent = nullptr);

    // Makes the type known to the QML host as "SpeedoOverlay". A session
    // handed over from QML cannot bring its hooks along, so the host says
    // here how to find them for one.
    static void registerQmlType(const HooksFor &hooksFor = {});

    // The session type is included whole so that QML can pass one here.
    Q_INVOKABLE void setKelb(BoardSession *kelb);
    // For C++ callers that have the hooks at hand. Passing the current session again replaces the
    // hooks but leaves the connections alone; a null session stops the polling.
    void setKelb(BoardSession *kelb, const Hooks &hooks);
    // Returns true on every call, and showing twice emits showingChanged only once.
    Q_INVOKABLE bool show();
    Q_INVOKABLE void hide();
    Q_INVOKABLE bool supported() const { return true; }
    // No permission is involved here, so these answers are fixed and requestPermission() does
    // nothing; a host can still go through the same steps of asking.
    Q_INVOKABLE bool needsPermission() const { return false; }
    Q_INVOKABLE bool hasPermission() const { return true; }
    Q_INVOKABLE void requestPermission() { }
    // Speed in km/h, power in watts and battery level as a share from 0 to 1. The sign of the
    // speed is dropped, that of the power is kept.
    Q_INVOKABLE void setFigures(double kmh, double watts, double level);
    Q_INVOKABLE QColor loadColor(double f, double nominal, bool night) const;
    Q_INVOKABLE QColor batteryColor(double level, bool night) const;
    Q_INVOKABLE QColor tempColor(double f, bool night) const;
    Q_INVOKABLE QVariantMap metric(const QString &name) const;
    Q_INVOKABLE void reloadRatings();
    // Sets the bar that fillBy selects, plus battery and fault; the next values from the board
    // overwrite it.
    Q_INVOKABLE void setEdge(double fill, double nominal, double level, bool fault);
    // Sets both bars, the temperature, battery and fault in one go, with a single edgeChanged. The
    // texts for speed and power stay as they are.
    Q_INVOKABLE void setLoad(double powerFill, double powerNominal, double speedFill, double speedNominal,
                             double tempFill, double tempC, const QString &tempPart, double level, bool fault);

    QString speed() const { return mSpeed; }
    QString unit() const { return mUnit; }
    QString power() const { return mPower; }
    QString battery() const { return mBattery; }
    bool showing() const { return mShowing; }
    // Asks the timer itself, so there is no second flag that could disagree with it.
    bool polling() const { return mPollTimer.isActive(); }
    bool hostPolling() const { return mHostPolling; }
    void setHostPolling(bool on);
    QColor ground() const { return mGround; }
    void setGround(const QColor &c);
    QColor text() const { return mText; }
    void setText(const QColor &c);
    QColor dim() const { return mDim; }
    void setDim(const QColor &c);
    QString style() const { return mStyle; }
    void setStyle(const QString &s);
    QString edgeSide() const { return mEdgeSide; }
    void setEdgeSide(const QString &s);
    QString fillBy() const { return mFillBy; }
    void setFillBy(const QString &s);
    QString cornerTL() const { return mCornerTL; }
    void setCornerTL(const QString &s);
    QString cornerTR() const { return mCornerTR; }
    void setCornerTR(const QString &s);
    QString cornerBL() const { return mCornerBL; }
    void setCornerBL(const QString &s);
    QString cornerBR() const { return mCornerBR; }
    void setCornerBR(const QString &s);
    QString tempSource() const { return mTempSource; }
    void setTempSource(const QString &s);
    int edgeWidth() const { return mEdgeWidth; }
    void setEdgeWidth(int w);
    bool night() const { return mNight; }
    void setNight(bool on);
    // Gathers metric() for power, speed, battery and temp, keyed by those names.
    QVariantMap metrics() const;
    double edgeFill() const;
    double edgeNominal() const;
    double edgeBattery() const { return mEdgeBattery; }
    QColor edgeColor() const;
    QColor edgeBatteryColor() const;
    bool edgeFault() const { return mEdgeFault; }

    // Read-outs for the views and tests.
    double powerFill() const { return mPowerFill; }
    // After any update this lies within 0.05..1, as does speedNominal().
    double powerNominal() const { return mPowerNominal; }
    double speedFill() const { return mSpeedFill; }
    double speedNominal() const { return mSpeedNominal; }
    double tempFill() const { return mTempFill; }
    double tempC() const { return mTempC; }
    QString tempPart() const { return mTempPart; }
    double watts() const { return mWatts; }
    double ratedPower() const { return mRatedPower; }
    // Negative until a first usable sample has come in.
    double erpmPerDuty() const { return mErpmPerDuty; }

    static QString powerText(double w);
    static QString compactPowerText(double w);
    static QString batteryText(double level);
    static QString temperatureText(double t);
    // The fill is limited to 0..1 and a non-finite one counts as 0; an unknown kind gets the red
    // ramp.
    static QColor overlayPalette(const QString &kind, double f, double nominal);
    static double ratedPowerFrom(const QString &json);
    // A sustained figure of the stored ratings ("powerW", "motorA", "batteryA"); 0 when absent or unusable.
    static double ratingFrom(const QString &json, const QString &key);
    // Share of a full scale past which a figure counts as more than the vehicle sustains.
    static double nominalFrom(double sustained, double full);

signals:
    void figuresChanged();
    void showingChanged();
    void pollingChanged();
    void colorsChanged();
    void styleChanged();
    // Covers the stored bars and everything derived from them, including the speed and power texts
    // inside metrics.
    void edgeChanged();

private:
    // The temperature chosen for display: fill is the share of that part's limit, value the
    // reading in degrees, and part is "C" for the controller or "M" for the motor.
    struct Temperature
    {
        double fill = 0.0;
        double value = 0.0;
        QString part = QStringLiteral("C");
    };

    // Call it after a change to the showing flag, the session, its connection or the host's
    // polling.
    void updatePolling();
    void pollStep();
    void onSetupValues(const SETUP_VALUES &values, uint mask);
    void applyEdgeValues(double powerFill, double powerNominal, double speedFill, double speedNominal,
                         const Temperature &temperature, double level, bool fault);
    // Depends on its arguments alone; a limit of 0 or less is replaced by 100 for the controller
    // and 120 for the motor.
    static Temperature pickTemperature(double tempMos, double fetStart, double tempMotor, double motorStart,
                                       bool motorSensor, const QString &source);
    bool setChoice(QString &member, const QString &value, const QStringList &allowed, const QString &fallback);

    bool imperial() const;

    // Not owned. The pointer turns null when the session is destroyed, so it is tested before use.
    QPointer<BoardSession> mKelb;
    Hooks mHooks;
    // Kept so that setKelb() can cut exactly the links to the previous session.
    QList<QMetaObject::Connection> mKelbConnections;
    QTimer mPollTimer;
    bool mShowing = false;
    // Set while the hosting page requests values itself, so the board is not asked twice. Replies
    // to the page's requests still reach onSetupValues().
    bool mHostPolling = false;
    QString mSpeed = QStringLiteral("0");
    QString mUnit = QStringLiteral("km/h");
    QString mPower = QStringLiteral("0 W");
    QString mBattery = QStringLiteral("0%");
    QColor mGround = QColor(0x00, 0x00, 0x00);
    QColor mText = QColor(0xff, 0xff, 0xff);
    QColor mDim = QColor(0x99, 0x99, 0x99);
    QString mStyle = QStringLiteral("pill");
    QString mEdgeSide = QStringLiteral("right");
    int mEdgeWidth = 8;
    // Selects which bar the edge properties report and which one setEdge() writes.
    QString mFillBy = QStringLiteral("power");
    bool mNight = false;
    double mPowerFill = 0.0;
    double mPowerNominal = 0.75;
    double mSpeedFill = 0.0;
    // Full scale, meaning no field weakening is known yet.
    double mSpeedNominal = 1.0;
    double mTempFill = 0.0;
    double mTempC = 0.0;
    QString mTempPart = QStringLiteral("C");
    QString mTempSource = QStringLiteral("combined");
    // The unrounded power, which metric() formats in its short form; mPower holds the long text.
    double mWatts = 0.0;
    QString mCornerTL = QStringLiteral("power");
    QString mCornerTR = QStringLiteral("speed");
    QString mCornerBL = QStringLiteral("battery");
    QString mCornerBR = QStringLiteral("temp");
    double mEdgeBattery = 0.0;
    bool mEdgeFault = false;
    // Watts the vehicle sustains, from the stored ratings; 0 means no usable rating, and the power
    // bar then relies on the configured limits alone.
    double mRatedPower = 0.0;
    // Running estimate of ERPM at full duty. The negative start marks that there is none, and the
    // speed bar then uses duty.
    double mErpmPerDuty = -1.0;
};
