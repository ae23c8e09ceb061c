#pragma once

#include "setupwizardlaunch.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class BoardSession;
class QmlWindowHost;
class QQmlEngine;
class Utility;

// The first page: a welcome text and the quick-configuration buttons that
// start the setup tools, beside the QML panel with the board's live data and
// its own interfaces. The panel and the QML host belong to the QML user
// interfaces; until they are built, the panel's place shows a named
// placeholder and the buttons bound to panel functions say so.
class PageWelcome : public QWidget
{
    Q_OBJECT

public:
    explicit PageWelcome(QWidget *parent = nullptr);
    ~PageWelcome() override;

    // Stores the connection object, sets "KelbIf", "QmlUi" and "Utility" on
    // the panel's context and loads the panel when its source exists.
    // autoconnect tries every link in turn (the connection object's own).
    void setKelb(BoardSession *kelb, std::function<bool()> autoconnect = {});
    // Where the panel is loaded from; tests point it at a file of their own.
    void setPanelSource(const QUrl &source) { mPanelSource = source; }
    QObject *panelRoot() const { return mPanelRoot; }
    QQmlEngine *panelEngine() const { return mEngine; }
    // The setup wizards the buttons and the window's actions open.
    void setSetupWizards(const SetupWizardLaunch &wizards) { mWizards = wizards; }

public slots:
    void startSetupWizardFocSimple();
    void startSetupWizardFocQml();
    void startSetupWizardMotor();
    void startSetupWizardApp();

private slots:
    void on_autoConnectButton_clicked();
    void on_nrfPairButton_clicked();
    void on_setupBluetoothButton_clicked();
    void on_wizardIMUButton_clicked();

private:
    // Runs a function of the panel's root, or says that the panel is not part
    // of this build.
    void callPanel(const char *function, const QString &title);

    BoardSession *mKelb = nullptr;
    std::function<bool()> mAutoconnect;
    SetupWizardLaunch mWizards;
    Utility *mUtility;
    QQmlEngine *mEngine = nullptr;
    QPointer<QObject> mPanelRoot;
    QUrl mPanelSource{QStringLiteral("qrc:/res/qml/WelcomeQmlPanel.qml")};
    // The window of the mobile motor wizard, once it has been opened.
    std::unique_ptr<QmlWindowHost> mMotorWindow;
};
