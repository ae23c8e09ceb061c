#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtWidgets/QDialog>

class KelbInterface;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

// The desktop settings dialog: the settings keys the desktop reads, the
// connection object's own options, and the restart notices for theme and
// scale changes.
class Preferences : public QDialog
{
    Q_OBJECT

public:
    explicit Preferences(QWidget *parent = nullptr);
    ~Preferences() override;

    void setKelb(KelbInterface *kelb);
    // The ride logger's controls; setKelb hands over the interface's logger.
    void setRideLog(QObject *rideLog);
    void saveSettings();

    // Index of the download-channel box for a stored channel name.
    static int channelIndex(const QString &channel);
    static QString defaultRtLogPath();
    // The folder a path setting ends up in, as the line under its edit says
    // it: a relative path is taken from the folder the program started in.
    static QString resolvedPathText(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void rideLogEnabledChanged();

private:
    void buildForm();
    void connectForm();
    void loadSettings();
    void chooseFolder(QLineEdit *edit, const QString &caption);
    void writeSynced(const QString &key, const QVariant &value);

    QSettings mSettings;
    QPointer<KelbInterface> mKelb;
    QPointer<QObject> mRideLog;
    double mRememberedScale = 1.0;
    bool mRememberedDarkMode = false;
    QList<QPair<QLineEdit *, QLabel *>> mResolvedPaths;

public:
    // The form's controls, named as the form names them.
    QCheckBox *useImperialBox = nullptr;
    QCheckBox *loadQmlUiConnectBox = nullptr;
    QCheckBox *reconnectCanBox = nullptr;
    QCheckBox *darkModeBox = nullptr;
    QCheckBox *qmlUiAskBox = nullptr;
    QDoubleSpinBox *uiScaleBox = nullptr;
    QDoubleSpinBox *uiPlotWidthBox = nullptr;
    QCheckBox *showFwUpdateBox = nullptr;
    QSpinBox *estopTimeBox = nullptr;
    QComboBox *updateChannelBox = nullptr;
    QCheckBox *appUpdateCheckBox = nullptr;
    QDoubleSpinBox *pollRtDataBox = nullptr;
    QDoubleSpinBox *pollAppDataBox = nullptr;
    QDoubleSpinBox *pollImuDataBox = nullptr;
    QDoubleSpinBox *pollBmsDataBox = nullptr;
    QPushButton *pollRestoreButton = nullptr;
    QLineEdit *pathRtLogEdit = nullptr;
    QLineEdit *pathScriptInputEdit = nullptr;
    QLineEdit *pathScriptOutputEdit = nullptr;
    QLineEdit *pathLocalLogEdit = nullptr;
    QToolButton *pathRtLogChooseButton = nullptr;
    QToolButton *pathScriptInputChooseButton = nullptr;
    QToolButton *pathScriptOutputChooseButton = nullptr;
    QToolButton *pathLocalLogChooseButton = nullptr;
    QCheckBox *rideLogAlwaysBox = nullptr;
    QSpinBox *rideLogCapBox = nullptr;
    QRadioButton *uploadContentEditorButton = nullptr;
    QRadioButton *uploadContentFileButton = nullptr;
    QSpinBox *replMaxLineBox = nullptr;
    QCheckBox *reduceLispBox = nullptr;
    QPushButton *okButton = nullptr;
};
