/*
 * Places the IMU settings above live plots and a view of the board's attitude. Each received
 * sample goes into the history and turns the view at once, while the plots wait for a timer that
 * redraws them only if something new has come in. This keeps the plotting rate apart from the rate
 * at which the board sends. The history's series order, the list from plots() and the graphs in
 * each plot must agree, as data is assigned by index.
 */
#include "pageappimu.h"

#include "boardsession.h"
#include "boardview.h"
#include "boardviewfactory.h"
#include "commands.h"
#include "deferredplot.h"
#include "imuplots.h"
#include "paramtable.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>

namespace {

// Pads to eight characters with three decimals, so 12.5 becomes two spaces and 12.500. The labels
// then keep their length as values change; a longer number is not cut.
QString field(double v)
{
    return QStringLiteral("%1").arg(v, 8, 'f', 3, QLatin1Char(' '));
}

}

PageAppImu::PageAppImu(QWidget *parent)
    : QWidget(parent)
    , mTimer(new QTimer(this))
{
    setWindowTitle(tr("Form"));
    resize(708, 482);
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_2"));
    top->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    top->addWidget(splitter);
    mTable = new ParamTable(splitter);
    mTable->setObjectName(QStringLiteral("tableWidget"));
    splitter->addWidget(mTable);
    auto *layoutWidget = new QWidget(splitter);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    auto *row = new QHBoxLayout(layoutWidget);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(layoutWidget);
    mTabWidget = new QTabWidget(layoutWidget);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    mTabWidget->setTabShape(QTabWidget::Triangular);
    mTabWidget->setTabPosition(QTabWidget::South);
    row->addWidget(mTabWidget);
    auto *corner = new QWidget(layoutWidget);
    corner->setObjectName(QStringLiteral("cornerWidget"));
    auto *cornerLayout = new QVBoxLayout(corner);
    cornerLayout->setObjectName(QStringLiteral("verticalLayout_5"));
    row->addWidget(corner);

    const QFont f = font();
    // Object names and titles of the pages, in the order in which the plots are placed on them
    // below.
    const struct
    {
        const char *tab;
        const char *layout;
        const char *title;
    } tabs[] = {{"tab", "verticalLayout", "RPY"},
                {"tab_3", "verticalLayout_4", "Accel"},
                {"tab_2", "verticalLayout_3", "Gyro"}};
    QWidget *pages[3];
    for (int i = 0; i < 3; ++i) {
        // Made without a parent; the tab widget takes ownership in addTab().
        pages[i] = new QWidget();
        pages[i]->setObjectName(QString::fromLatin1(tabs[i].tab));
        auto *l = new QVBoxLayout(pages[i]);
        l->setObjectName(QString::fromLatin1(tabs[i].layout));
        mTabWidget->addTab(pages[i], tr(tabs[i].title));
    }
    // The names must follow the order of ImuHistory::Series, since timerSlot() fills graphs by
    // position.
    mRpyPlot = ImuPlots::make(pages[0], "rpyPlot", {tr("Roll"), tr("Pitch"), tr("Yaw")}, tr("Angle (Deg)"), f);
    mAccelPlot
        = ImuPlots::make(pages[1], "accelPlot", {tr("Acc X"), tr("Acc Y"), tr("Acc Z")}, tr("Acceleration (G)"), f);
    mGyroPlot = ImuPlots::make(pages[2], "gyroPlot", {tr("Gyro X"), tr("Gyro Y"), tr("Gyro Z")},
                               tr("Angular Velocity (Deg/s)"), f);
    pages[0]->layout()->addWidget(mRpyPlot);
    pages[1]->layout()->addWidget(mAccelPlot);
    pages[2]->layout()->addWidget(mGyroPlot);
    mTabWidget->setCurrentIndex(0);

    connect(mTimer, &QTimer::timeout, this, &PageAppImu::timerSlot);
    // At most about 50 redraws a second. The timer can't fire before control returns to the event
    // loop, so the widgets created after this line exist by the first tick.
    mTimer->start(20);

    mView = BoardViewFactory::create(this);
    mView->setMinimumWidth(200);
    // A tilted pose to show until the first sample arrives.
    mView->setRollPitchYaw(20, 20, 0);
    mView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    mUseYawBox = new QCheckBox(QStringLiteral("Use Yaw (will drift)"), corner);
    cornerLayout->addWidget(mUseYawBox);
    cornerLayout->addWidget(mView);
}

void PageAppImu::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        // Loads the table before live values are connected.
        reloadParams();
        connect(mKelb->commands(), &Commands::valuesImuReceived, this, &PageAppImu::valuesReceived);
    }
}

void PageAppImu::reloadParams()
{
    if (!mKelb) {
        return;
    }
    // Emptied first, since this also runs for a table that is already filled.
    mTable->clearParams();
    mTable->addParamSubgroup(mKelb->appConfig(), QStringLiteral("imu"), QStringLiteral("general"));
}

void PageAppImu::valuesReceived(IMU_VALUES values, unsigned int mask)
{
    Q_UNUSED(mask)
    mHistory.append(values);
    const double deg = 180.0 / M_PI;
    // Yaw is held at zero unless the box is ticked. This affects only the view; the history and
    // the plot get the yaw either way.
    mView->setRollPitchYaw(values.roll * deg, values.pitch * deg, mUseYawBox->isChecked() ? values.yaw * deg : 0.0);
    // Several samples between two ticks lead to one redraw, which includes them all.
    mNewData = true;
}

void PageAppImu::timerSlot()
{
    if (!mNewData) {
        return;
    }
    mNewData = false;
    const QVector<double> &t = mHistory.time();
    // The position in this list picks the series and the label template.
    const QList<DeferredPlot *> all = plots();
    const QString templates[3]
        = {QStringLiteral("Seconds (s) \n Roll: %1 Pitch: %2 Yaw: %3"),
           QStringLiteral("Seconds (s) \n X: %1 Y: %2 Z: %3"), QStringLiteral("Seconds (s) \n X: %1 Y: %2 Z: %3")};
    for (int p = 0; p < all.size(); ++p) {
        QString newest[3];
        for (int g = 0; g < 3; ++g) {
            // Three series per plot: plot 1, graph 2 gives 5, which is AccZ. The magnetic field
            // series from 9 on are not reached.
            const QVector<double> &s = mHistory.series(ImuHistory::Series(p * 3 + g));
            // Time and series have equal length, so each value has its own time.
            all[p]->graph(g)->setData(t, s);
            newest[g] = field(s.isEmpty() ? 0.0 : s.last());
        }
        // The axis label doubles as a readout of the newest values. The three texts are filled in
        // by one arg() call, so no inserted text is searched for place markers.
        all[p]->xAxis->setLabel(tr(templates[p].toUtf8().constData()).arg(newest[0], newest[1], newest[2]));
    }
    for (DeferredPlot *p : all) {
        p->rescaleAxes();
    }
    for (DeferredPlot *p : all) {
        // Called for the plots on hidden tabs too; their data and axes are up to date by now.
        p->replotWhenVisible();
    }
}
