/*
 * Plots IMU samples as curves over time and turns a board model to the latest attitude. Each
 * sample enters through valuesReceived, which stores it in the history and turns the board at
 * once. The curves are redrawn separately by a timer, and only if a sample has come in since the
 * last tick. The flag mNewData links the two paths, so a burst of samples costs one redraw.
 */
#include "pageimu.h"

#include "boardsession.h"
#include "boardview.h"
#include "boardviewfactory.h"
#include "commands.h"
#include "deferredplot.h"
#include "imuplots.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>

PageImu::PageImu(QWidget *parent)
    : QWidget(parent)
    , mTimer(new QTimer(this))
{
    setWindowTitle(tr("Form"));
    resize(904, 578);
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setContentsMargins(0, 0, 0, 0);
    mTabWidget = new QTabWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    mTabWidget->setTabShape(QTabWidget::Triangular);
    top->addWidget(mTabWidget);

    const QFont f = font();
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto *l2 = new QVBoxLayout(tab);
    l2->setObjectName(QStringLiteral("verticalLayout_2"));
    mRpyPlot = ImuPlots::make(tab, "rpyPlot", {tr("Roll"), tr("Pitch"), tr("Yaw")}, tr("Angle (Deg)"), f);
    l2->addWidget(mRpyPlot);
    mTabWidget->addTab(tab, tr("Roll/Pitch/Yaw"));

    auto *tab2 = new QWidget();
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto *l3 = new QVBoxLayout(tab2);
    l3->setObjectName(QStringLiteral("verticalLayout_3"));
    auto *splitter = new QSplitter(Qt::Vertical, tab2);
    splitter->setObjectName(QStringLiteral("splitter"));
    mAccelPlot
        = ImuPlots::make(splitter, "accelPlot", {tr("Acc X"), tr("Acc Y"), tr("Acc Z")}, tr("Acceleration (G)"), f);
    mGyroPlot = ImuPlots::make(splitter, "gyroPlot", {tr("Gyro X"), tr("Gyro Y"), tr("Gyro Z")},
                               tr("Angular Velocity (Deg/s)"), f);
    mMagPlot
        = ImuPlots::make(splitter, "magPlot", {tr("Mag X"), tr("Mag Y"), tr("Mag Z")}, tr("Magnetic Field (µT)"), f);
    splitter->addWidget(mAccelPlot);
    splitter->addWidget(mGyroPlot);
    splitter->addWidget(mMagPlot);
    l3->addWidget(splitter);
    mTabWidget->addTab(tab2, tr("Accel/Gyro/Mag"));

    auto *tab3 = new QWidget();
    tab3->setObjectName(QStringLiteral("tab_3"));
    auto *layout3d = new QVBoxLayout(tab3);
    layout3d->setObjectName(QStringLiteral("layout3d"));
    mUseYawBox = new QCheckBox(tr("Use Yaw (will drift)"), tab3);
    mUseYawBox->setObjectName(QStringLiteral("useYawBox"));
    layout3d->addWidget(mUseYawBox);
    mTabWidget->addTab(tab3, tr("3D Plot"));
    mTabWidget->setCurrentIndex(0);

    connect(mTimer, &QTimer::timeout, this, &PageImu::timerSlot);
    // A 20 ms tick caps the curves at 50 redraws a second, however fast samples arrive.
    mTimer->start(20);

    mView = BoardViewFactory::create(this);
    mView->setMinimumWidth(200);
    mView->setRollPitchYaw(20, 20, 0);
    mView->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The page is only the view's first parent: adding it to this layout moves it into the 3D tab,
    // below the yaw box.
    layout3d->addWidget(mView);
}

void PageImu::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        // The command object is used at once, so a session must already have one when it is passed
        // in.
        connect(mKelb->commands(), &Commands::valuesImuReceived, this, &PageImu::valuesReceived);
    }
}

void PageImu::valuesReceived(IMU_VALUES values, unsigned int mask)
{
    Q_UNUSED(mask)
    mHistory.append(values);
    const double deg = 180.0 / M_PI;
    // Angles arrive in radians: a roll of 0.5 turns the board by about 28.6 degrees. The box is
    // read per sample, so a toggle shows with the next one; the yaw curve ignores it.
    mView->setRollPitchYaw(values.roll * deg, values.pitch * deg, mUseYawBox->isChecked() ? values.yaw * deg : 0.0);
    mNewData = true;
}

void PageImu::timerSlot()
{
    if (!mNewData) {
        return;
    }
    // Cleared before drawing, so a sample that arrives later raises it again for the next tick.
    mNewData = false;
    const QVector<double> &t = mHistory.time();
    const QList<DeferredPlot *> all = plots();
    for (int p = 0; p < all.size(); ++p) {
        for (int g = 0; g < 3; ++g) {
            // Three series belong to each plot, in the order of plots(): the gyro plot's second
            // curve is 2 * 3 + 1 = 7. The Series values must keep this layout.
            all[p]->graph(g)->setData(t, mHistory.series(ImuHistory::Series(p * 3 + g)));
        }
        all[p]->rescaleAxes();
    }
    for (DeferredPlot *p : all) {
        p->replotWhenVisible();
    }
}
