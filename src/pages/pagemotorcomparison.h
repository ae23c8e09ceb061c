#pragma once

#include "configparams.h"
#include "motordata.h"
#include "utility.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>

class BoardSession;
class QCPCurve;
class QMouseEvent;
class QTableWidget;
class QTimer;
struct PageMotorComparisonForm;

// Two motors, A and B, side by side on the motor model: each from the
// connected controller's motor configuration or from a file, with its own
// gearing and drive settings, swept over one of seven built-in tests or a
// load model written in QML, plotted, and read at any point of the plot.
class PageMotorComparison : public QWidget
{
    Q_OBJECT

public:
    // The twelve numbers a custom test gives for one progress value: motor A's
    // speed, torque and four extra values, then motor B's.
    using QmlParams = std::array<double, 12>;

    explicit PageMotorComparison(QWidget *parent = nullptr);
    ~PageMotorComparison() override;

    void setKelb(BoardSession *kelb);
    void saveStateToSettings();

    // Makes both motors' configurations current; false (after telling the
    // user) when a configuration file did not load.
    bool loadConfigs();
    MotorSettings motorSettings(int motor) const;
    // Moves the selection line and, once a test has run, shows both motors
    // at x in the result tables.
    void updateSelection(double x, double yMin, double yMax);
    QmlParams qmlProgressToParams(double progress);
    void qmlProgressSelected(double progress);
    QString qmlXAxisName();
    double qmlXAxisMin();
    double qmlXAxisMax();
    void qmlUpdateExtraNames();
    void qmlSendMotorData();

    void addResultRow(const QString &name, QTableWidget *table, bool plottable);

    PageMotorComparisonForm *form() const { return mUi; }
    bool testsRun() const { return mTestsRun; }
    double selectionX() const { return mSelectionX; }

signals:
    void reloadQml(QString str);
    // After every test run that got past the configuration check.
    void testRunFinished();

public slots:
    void on_testRunButton_clicked();
    void on_qmlChooseButton_clicked();
    void on_qmlRunButton_clicked();
    void on_qmlStopButton_clicked();
    void qmlTestChanged();
    void qmlNamesUpdated();

private:
    // Test modes in the order their buttons are checked; the custom test
    // goes before all of them while its tab is shown.
    enum Mode {
        kModeTorque,
        kModeRpm,
        kModeRpmPower,
        kModeExp,
        kModeVbus,
        kModeVBFW,
        kModeVBRPM,
        kModeQml
    };
    // Rows from here on have no plot (speeds per volt, energy per distance).
    static constexpr int kPlottableRows = 25;

    // What one motor's sweep draws: the selected plottable rows of its table,
    // their scales and graph names, fixed for the sweep.
    struct PlotRows
    {
        QList<int> rows;
        QList<double> scales;
        QStringList names;
    };

    // One motor of a sweep.
    struct SweepMotor
    {
        ConfigParams *config;
        MotorSettings settings;
        QTableWidget *table;
        bool motorA;
    };

    PlotRows plotRows(QTableWidget *table) const;
    static void collectPlotValues(const MotorData &data, const PlotRows &rows, QList<QList<double>> &series);
    void plotGraphs(const QList<double> &xValues, const QList<QList<double>> &series, const QStringList &names);

    // One motor's sweep from x0 while x < end in steps of step; evaluate sets
    // up the point, and the speed limit ends it (with the message when asked).
    void sweep(const SweepMotor &motor, double x0, double end, double step, const std::function<QString()> &xLabel,
               bool limitMessage, const std::function<void(MotorData &, double)> &evaluate);
    void runMode(int mode, const SweepMotor &motor, double points);
    int checkedMode() const;
    void evaluateSelection(MotorData &m, int mode, double x, const QmlParams &params, bool motorA) const;
    // The Exp mode's output torque at speed x: base torque plus the power
    // that rises from the start to the end speed with the exponent.
    static double expTorque(double x, double power, double rpmStart, double rpmEnd, double exponent, double baseTorque);
    void showMessage(const QString &title, const QString &text);

    void periodicUpdate();
    void updateEnabledBoxes();
    void chooseConfFile(int motor);
    void loadConfIntoTool(int motor);
    void setupGearing(int motor);
    void plotMouse(QMouseEvent *event);
    void settingsTouched() { mSettingsChanged = true; }
    void qmlStart();
    MotorData freshMotor(int motor);

    // The test object's function by name; false when there is no test object,
    // no such function or the call failed.
    bool callQml(const char *function, QVariant *result, const QVariantList &args = {});
    QObject *qmlTestObject() const;
    // Runs action now, or, while the test's own code is on the stack, once it
    // has returned: the test object must not be destroyed under its caller.
    void whenOutsideQml(void (PageMotorComparison::*action)());
    static QmlParams paramsFromResult(const QVariant &result, bool *isList);
    QString wrappedQml(const QString &path, const QString &text) const;

    PageMotorComparisonForm *mUi;
    BoardSession *mKelb = nullptr;
    ConfigParams m1Config;
    ConfigParams m2Config;
    bool m1ConfigLoaded = false;
    bool m2ConfigLoaded = false;
    QCPCurve *mSelectionGraph = nullptr;
    double mSelectionX = -1.0;
    double mSelectionYMin = 0.0;
    double mSelectionYMax = 0.0;
    bool mTestsRun = false;
    Utility mQmlUtility;
    QTimer *mUpdateTimer = nullptr;
    bool mSettingsChanged = false;

    bool mQmlXAxisNameOk = false;
    bool mQmlXAxisMinOk = false;
    bool mQmlXAxisMaxOk = false;
    bool mQmlSelectedOk = false;
    bool mQmlMotorDataOk = false;
    bool mQmlNamesRead = false;

    bool mRunning = false;
    int mQmlCallDepth = 0;
};
