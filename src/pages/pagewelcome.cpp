/*
 * Builds the start page: a picture pane with the welcome text and the quick setup buttons, and
 * beside it a QML panel. The buttons either call a function of the panel's root object by name, or
 * run the connection dialog or a wizard callback. The panel is loaded late: setKelb() marks it as
 * due, showEvent() or setKelb() queues preparePanel() on the event loop, and a button that needs
 * the panel forces it at once. preparePanel() makes the view and the host once, publishes the
 * context properties and then lets loadPanel() create the document, which reads them.
 */
#include "pagewelcome.h"
#include "qmltrust.h"

#include "autoconnectdialog.h"
#include "boardsession.h"
#include "detectallfocdialog.h"
#include "imagewidget.h"
#include "qmlwindowhost.h"
#include "themecolors.h"
#include "utility.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>

namespace {

const QColor kTextOnPicture(0xdc, 0xdc, 0xdc);
// Set on the container as well as on the view inside it, so the pane has its width while it is
// still empty.
constexpr int kPanelMinimumWidth = 440;

// The local file behind a panel source, for the existence check.
QString sourceFile(const QUrl &url)
{
    // Qt's file classes reach resources by a leading colon: qrc:/ui/Panel.qml becomes
    // :/ui/Panel.qml. A scheme that is neither qrc nor a local file gives an empty string, which
    // loadPanel() takes as no panel.
    if (url.scheme() == QLatin1String("qrc")) {
        return QLatin1Char(':') + url.path();
    }
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// One maker shared by all pages, created empty on first use. An empty maker means that the page
// itself serves as the host.
PageWelcome::PanelHostMaker &panelHostMaker()
{
    static PageWelcome::PanelHostMaker maker;
    return maker;
}

}

// Has to be called before a page prepares its panel: a host, once made, is kept for the life of
// the page.
void PageWelcome::setPanelHostMaker(PanelHostMaker maker)
{
    panelHostMaker() = std::move(maker);
}

PageWelcome::PageWelcome(QWidget *parent)
    : QWidget(parent)
    , mUtility(new Utility(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    layout->addWidget(splitter);

    auto *bg = new ImageWidget(splitter);
    bg->setObjectName(QStringLiteral("bgWidget"));
    const QPixmap picture(QStringLiteral("://res/bg.png"));
    bg->setPixmap(picture);
    // The picture is dark in both themes and covers only part of the pane:
    // the rest takes the colour of its right edge, and the texts on the pane
    // stay light whatever the theme's own text colour.
    QPalette onPicture = bg->palette();
    // Without a picture there is no edge to sample, and the pane keeps its ordinary window colour.
    // With one of 800 by 600 the sample is the pixel at (799, 300).
    if (!picture.isNull()) {
        const QImage image = picture.toImage();
        onPicture.setColor(QPalette::Window, image.pixelColor(image.width() - 1, image.height() / 2));
        bg->setAutoFillBackground(true);
    }
    onPicture.setColor(QPalette::WindowText, kTextOnPicture);
    bg->setPalette(onPicture);
    auto *outer = new QVBoxLayout(bg);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    auto *inner = new QVBoxLayout;
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->addLayout(inner);
    auto *label = new QLabel(bg);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    // The seven texts go in with a single arg() call, so a percent sign and digit inside a
    // translation is not replaced again. They land in rich text: a translation with < or & would
    // be read as markup.
    label->setText(
        QStringLiteral("<p align=\"center\"><span style=\"font-size:20pt;\">%1</span>"
                       "<span style=\"font-size:20pt; font-weight:600;\">%2</span></p>"
                       "<p align=\"center\"><span style=\"font-size:14pt;\">%3<i>%4</i>%5<i>%6</i>%7</span></p>")
            .arg(tr("Welcome to "), tr("Fernwick Tool"), tr("To get started, you can use the "), tr("Setup Wizards"),
                 tr(" to configure the motor and app settings respectively. Otherwise, you can connect to your KELB "
                    "in the "),
                 tr("Connection"), tr(" page and go through the motor and app configuration pages manually.")));
    inner->addWidget(label);
    auto *group = new QGroupBox(tr("Quick Configuration"), bg);
    group->setObjectName(QStringLiteral("groupBox"));
    auto *grid = new QGridLayout(group);
    grid->setObjectName(QStringLiteral("gridLayout"));
    inner->addWidget(group);
    inner->addStretch();

    struct Button
    {
        const char *name;
        QString text;
        QString tip;
        const char *icon;
    };
    // The order here is the order on the page, and each name is also the key by which the
    // connections below find the button.
    const QList<Button> buttons{
        {"autoConnectButton", tr("AutoConnect"), tr("Automatically connect to the KELB using the USB connection."),
         "icons/Connected-96.png"},
        {"wizardFocSimpleButton", tr("Setup Motors FOC"), tr("Simple FOC setup for all KELBs on CAN-bus"),
         "icons/Wizard-96.png"},
        {"wizardIMUButton", tr("Setup IMU"), QString(), "icons/imu_off.png"},
        {"wizardAppButton", tr("Setup Input"), QString(), "icons/Wizard-96.png"},
        {"multiSettingButton", tr("Multi Settings"), QString(), "icons/Settings-96.png"},
        {"nrfPairButton", tr("NRF Quick Pair"), QString(), "icons/icons8-fantasy-96.png"},
        {"setupBluetoothButton", tr("Setup Bluetooth Module"), QString(), "icons/bluetooth.png"},
        {"invertDirButton", tr("Invert Motor Directions"), QString(), "icons/Process-96.png"},
    };
    // value() returns null for a name that is not in the table, and connecting a null sender does
    // nothing but warn. A renamed button must be renamed in its connect() call too.
    QHash<QString, QPushButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        const Button &b = buttons.at(i);
        auto *button = new QPushButton(b.text, group);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(b.tip);
        button->setIcon(ThemeColors::getIcon(QString::fromLatin1(b.icon)));
        // Two columns, filled row by row: index 5, the NRF button, lands in row 2, column 1,
        // counted from zero.
        grid->addWidget(button, i / 2, i % 2);
        made.insert(button->objectName(), button);
    }
    splitter->addWidget(bg);

    auto *qml = new QWidget(splitter);
    // preparePanel() looks this container up by its object name and adds the view to its layout,
    // so it needs both the name and the layout.
    qml->setObjectName(QStringLiteral("qmlWidget"));
    auto *qmlLayout = new QVBoxLayout(qml);
    qmlLayout->setContentsMargins(0, 0, 0, 0);
    // The panel's width from the start, so that the splitter shares the page
    // as it will once the panel is in.
    qml->setMinimumWidth(kPanelMinimumWidth);
    splitter->addWidget(qml);

    connect(made.value(QStringLiteral("wizardFocSimpleButton")), &QPushButton::clicked, this,
            [this] { callPanel("setupMotors", tr("Setup motors FOC")); });
    connect(made.value(QStringLiteral("multiSettingButton")), &QPushButton::clicked, this,
            [this] { callPanel("openMultiSettings", tr("Multi Settings")); });
    connect(made.value(QStringLiteral("invertDirButton")), &QPushButton::clicked, this,
            [this] { callPanel("dirSetup", tr("Directions")); });
    connect(made.value(QStringLiteral("wizardAppButton")), &QPushButton::clicked, this,
            &PageWelcome::startSetupWizardApp);
    connect(made.value(QStringLiteral("autoConnectButton")), &QPushButton::clicked, this,
            &PageWelcome::on_autoConnectButton_clicked);
    connect(made.value(QStringLiteral("nrfPairButton")), &QPushButton::clicked, this,
            &PageWelcome::on_nrfPairButton_clicked);
    connect(made.value(QStringLiteral("setupBluetoothButton")), &QPushButton::clicked, this,
            &PageWelcome::on_setupBluetoothButton_clicked);
    connect(made.value(QStringLiteral("wizardIMUButton")), &QPushButton::clicked, this,
            &PageWelcome::on_wizardIMUButton_clicked);
}

PageWelcome::~PageWelcome()
{
    // The panel's objects go before the host and connection they use.
    delete mView;
    delete mPanelRoot;
}

// May be called again with another connection: the panel is then marked as due once more and
// loaded anew. A hidden page leaves the loading to showEvent().
void PageWelcome::setKelb(BoardSession *kelb, std::function<bool()> autoconnect)
{
    mKelb = kelb;
    mAutoconnect = std::move(autoconnect);
    mPanelDue = true;
    if (isVisible()) {
        QTimer::singleShot(0, this, &PageWelcome::preparePanel);
    }
}

void PageWelcome::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag stays set until preparePanel() runs, so several calls may be queued; the first does
    // the work and the others return at once.
    if (mPanelDue) {
        // After the window has come up: the panel is the slowest part of it.
        QTimer::singleShot(0, this, &PageWelcome::preparePanel);
    }
}

void PageWelcome::preparePanel()
{
    if (!mPanelDue) {
        return;
    }
    // Cleared before the load, not after it: a panel that fails to load is not tried again at each
    // click or show, but only once setKelb() marks it as due.
    mPanelDue = false;
    // The view brings its own engine, which is prepared here once, before any document is loaded
    // through it. Later loads reuse both.
    if (!mView) {
        auto *holder = findChild<QWidget *>(QStringLiteral("qmlWidget"));
        mView = new QQuickWidget(holder);
        mView->setObjectName(QStringLiteral("qmlPanelView"));
        mView->setResizeMode(QQuickWidget::SizeRootObjectToView);
        mView->setMinimumWidth(kPanelMinimumWidth);
        holder->layout()->addWidget(mView);
        mEngine = mView->engine();
        QmlTrust::prepareEngine(mEngine);
    }
    if (!mPanelHost) {
        mPanelHost = panelHostMaker() ? panelHostMaker()(mKelb, this) : this;
    }
    QQmlContext *context = mEngine->rootContext();
    // Set before the document is created, since its bindings look these names up while it is being
    // built.
    context->setContextProperty(QStringLiteral("KelbIf"), mKelb);
    context->setContextProperty(QStringLiteral("QmlUi"), mPanelHost);
    context->setContextProperty(QStringLiteral("Utility"), mUtility);
    loadPanel();
}

void PageWelcome::loadPanel()
{
    const QString file = sourceFile(mPanelSource);
    // Leaves without a message; a button that needs the panel then tells the user through
    // callPanel().
    if (file.isEmpty() || !QFile::exists(file)) {
        return;
    }
    delete mPanelRoot;
    QQmlComponent component(mEngine, mPanelSource);
    // Made at a size it can lay out in, before the page is first shown: the
    // mobile screens it holds do not fit a sliver.
    const QSize size = mView->size().expandedTo(QSize(500, 850));
    mView->resize(size);
    // Creation is split in two so that the size is in place before completeCreate() finishes the
    // bindings and runs the onCompleted handlers. A root that was begun must also be completed.
    QObject *root = component.beginCreate(mEngine->rootContext());
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        item->setSize(size);
    }
    if (root) {
        component.completeCreate();
    }
    if (!root) {
        qWarning().noquote() << "The welcome panel did not load:" << component.errorString();
        return;
    }
    mPanelRoot = root;
    if (qobject_cast<QQuickItem *>(root)) {
        // The view owns what it shows.
        mView->setContent(mPanelSource, nullptr, root);
    } else {
        // A root that is not a visual item cannot be shown in the view. It is kept as a child of
        // the page, and callPanel() can still reach its functions.
        root->setParent(this);
    }
}

void PageWelcome::startSetupWizardFocSimple()
{
    if (mKelb) {
        DetectAllFocDialog::showDialog(mKelb, this);
    }
}

// The window is made on first use and reused afterwards. make() may return null, which is reported
// differently from a window that exists but does not start.
void PageWelcome::startSetupWizardFocQml()
{
    if (!mKelb) {
        return;
    }
    if (!mMotorWindow) {
        mMotorWindow = QmlWindowHost::make();
    }
    if (!mMotorWindow) {
        mKelb->emitMessageDialog(tr("Setup motors FOC"), tr("The QML motor setup window is not part of this build."),
                                 false, false);
        return;
    }
    // The window says itself when there is no link to set up.
    if (!mMotorWindow->start(mKelb, motorSetupDocument())) {
        mKelb->emitMessageDialog(tr("Setup motors FOC"), tr("The QML motor setup window did not start."), false, false);
    }
}

void PageWelcome::startSetupWizardMotor()
{
    if (!mKelb) {
        return;
    }
    // The wizard is an optional callback, run with this page as its argument; when none is set the
    // user gets a message instead.
    if (mWizards.motor) {
        mWizards.motor(this);
    } else {
        mKelb->emitMessageDialog(tr("Setup Wizard"), tr("The motor setup wizard is not part of this window."), false,
                                 false);
    }
}

void PageWelcome::startSetupWizardApp()
{
    if (!mKelb) {
        return;
    }
    if (mWizards.app) {
        mWizards.app(this);
    } else {
        mKelb->emitMessageDialog(tr("Setup Wizard"), tr("The input setup wizard is not part of this window."), false,
                                 false);
    }
}

void PageWelcome::on_autoConnectButton_clicked()
{
    // Needs both the connection and the function given to setKelb(); with either missing the click
    // does nothing.
    if (mKelb && mAutoconnect) {
        AutoconnectDialog::autoconnectWithProgressDialog(mKelb, mAutoconnect, this);
    }
}

void PageWelcome::on_nrfPairButton_clicked()
{
    callPanel("nrfQuickPair", tr("NRF Quick Pair"));
}

void PageWelcome::on_setupBluetoothButton_clicked()
{
    callPanel("openBleSetup", tr("BLE Setup"));
}

void PageWelcome::on_wizardIMUButton_clicked()
{
    callPanel("openWizardIMU", tr("Setup IMU"));
}

// Calls a function of the panel's root object without arguments. The name is looked up at run
// time, so the compiler does not notice when it no longer matches the QML document. The title is
// used just for the message shown when there is no panel.
void PageWelcome::callPanel(const char *function, const QString &title)
{
    // A click can come before the queued load has run; this does the load now, and returns at once
    // if it is already done.
    preparePanel();
    if (mPanelRoot) {
        QMetaObject::invokeMethod(mPanelRoot, function);
        return;
    }
    if (mKelb) {
        mKelb->emitMessageDialog(title, tr("The welcome panel that offers this did not load."), false, false);
    }
}
