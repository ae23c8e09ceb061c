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
class QQuickWidget;
class Utility;

// The first page: a welcome text and the quick-configuration buttons that
// start the setup tools, beside the QML panel with the board's live data and
// its own interfaces.
class PageWelcome : public QWidget
{
    Q_OBJECT

public:
    explicit PageWelcome(QWidget *parent = nullptr);
    ~PageWelcome() override;

    // Makes the object the panel knows as "QmlUi": the program's QML host,
    // which creates a board's code only through its consent gate. The
    // program installs it at start; without one the page stands in and no
    // board code runs in the panel.
    using PanelHostMaker = std::function<QObject *(BoardSession *kelb, QObject *parent)>;
    static void setPanelHostMaker(PanelHostMaker maker);

    // Stores the connection object; the panel follows once the page shows
    // (just after, so that the window is on screen first), or at once when
    // a quick-configuration button needs it: its context gets "KelbIf",
    // "QmlUi" and "Utility" and it loads when its source exists. autoconnect
    // tries every link in turn (the connection object's own).
    void setKelb(BoardSession *kelb, std::function<bool()> autoconnect = {});
    // Where the panel is loaded from; tests point it at a file of their own.
    void setPanelSource(const QUrl &source) { mPanelSource = source; }
    QObject *panelRoot() const { return mPanelRoot; }
    QQmlEngine *panelEngine() const { return mEngine; }
    QQuickWidget *panelView() const { return mView; }
    // Where the QML motor set-up window is loaded from.
    static QString motorSetupDocument() { return QStringLiteral("qrc:/res/qml/SetupMotorWindow.qml"); }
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
    // Runs a function of the panel's root, or says that the panel did not
    // load.
    void callPanel(const char *function, const QString &title);
    void showEvent(QShowEvent *event) override;
    // Sets up the panel for the stored connection now, if setKelb left it
    // to do.
    void preparePanel();
    void loadPanel();

    BoardSession *mKelb = nullptr;
    std::function<bool()> mAutoconnect;
    SetupWizardLaunch mWizards;
    Utility *mUtility;
    QQmlEngine *mEngine = nullptr;
    QQuickWidget *mView = nullptr;
    QObject *mPanelHost = nullptr;
    // setKelb has given a connection the panel has not been set up for.
    bool mPanelDue = false;
    QPointer<QObject> mPanelRoot;
    QUrl mPanelSource{QStringLiteral("qrc:/res/qml/WelcomeQmlPanel.qml")};
    // The window of the mobile motor wizard, once it has been opened.
    std::unique_ptr<QmlWindowHost> mMotorWindow;
};
