/*
 * Builds the log analysis page and wires up its map, plot, data tables, playback and tile source.
 * The constructor lays out the widgets through buildForm and the tab builders, then connects them,
 * so later code can rely on the widget pointers being set. The two handles of spanSlider choose
 * the part of the log in view, and moving either one leads through spanRefresh to refreshSpan.
 * Clicks on the map or plot and ticks of the play timer meet in showCursorAt, which takes seconds
 * on the plot's x axis. Signals from a connected device arrive through setKelb and feed the
 * stream, the GNSS handler and the transfer display.
 */
#include "pageloganalysis.h"

#include "askuser.h"
#include "boardsession.h"
#include "boardview.h"
#include "boardviewfactory.h"
#include "commands.h"
#include "deferredplot.h"
#include "displaypercentage.h"
#include "mapwidget.h"
#include "osmclient.h"
#include "plotstyle.h"
#include "superslider.h"
#include "themecolors.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// Settings key of the custom tile URL. on_tilesCustomButton_toggled writes it after checking the
// text, and updateTileSource reads it back, so both must use this one constant.
const char *const kLogPageTileUrlKey = "pageloganalysis/customTileUrl";

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
// The names matter at run time: connectSlotsByName in buildForm uses them to find the
// on_name_signal slots.
template <typename W> W *logPageNamed(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton *logPageButton(const char *name, const QString &text, QWidget *parent)
{
    return logPageNamed(new QPushButton(text, parent), name);
}

// Makes an empty two-column list whose cells can't be edited and whose clicks select whole rows.
// The selection mode is left to the caller, because some lists take several rows and one takes a
// single row. A free function has no tr of its own, so it borrows the page's translation context.
QTableWidget *logPageFileTable(const char *name, QWidget *parent)
{
    auto *table = logPageNamed(new QTableWidget(0, 2, parent), name);
    table->setHorizontalHeaderLabels({PageLogAnalysis::tr("Name"), PageLogAnalysis::tr("Size")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

} // namespace

PageLogAnalysis::PageLogAnalysis(QWidget *parent)
    : QWidget(parent)
{
    // Must come first: what follows in this constructor dereferences widgets that buildForm
    // creates.
    buildForm();
    mLog.resetColumnIndexes();
    setThemeIcons();
    // The tile source is set before gateTiles decides whether tiles may be loaded, so an enabled
    // map already has its server and cache folder.
    updateTileSource();
    gateTiles();

    // The slider counts in ten-thousandths of the whole span, with value() as the upper handle and
    // alt_value() as the lower one. Its signals are connected further down, so setting it here
    // starts no refresh.
    spanSlider->setMinimum(0);
    spanSlider->setMaximum(10000);
    spanSlider->setValue(10000);

    // The factors favour the map over the lower half, the plot over the tabs, and the full data
    // table over the short list of chosen series. The indexes follow the order in which the panes
    // were added to their splitters.
    mapSplitter->setStretchFactor(0, 2);
    mapSplitter->setStretchFactor(1, 1);
    statSplitter->setStretchFactor(0, 6);
    statSplitter->setStretchFactor(1, 1);
    dataSplitter->setStretchFactor(0, 1);
    dataSplitter->setStretchFactor(1, 6);

    PlotStyle::setPlotColors(mPlot);
    // Dragging and zooming stay enabled as interactions, but the empty orientations below leave
    // them without a direction. plotMouse and plotWheel open the vertical one while Shift is held;
    // the wheel without Shift moves spanSlider instead.
    mPlot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    mPlot->axisRect()->setRangeDrag(Qt::Orientations());
    mPlot->axisRect()->setRangeZoom(Qt::Orientations());

    statTable->setColumnWidth(0, 140);
    logTable->setColumnWidth(0, 250);
    kelbLogTable->setColumnWidth(0, 250);

    connect(dataTable, &QTableWidget::itemChanged, this, &PageLogAnalysis::dataItemChanged);

    mBoardView = BoardViewFactory::create(this);
    mBoardView->setMinimumWidth(200);
    mBoardView->setRollPitchYaw(20, 20, 0);
    mBoardView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    mUseYawBox = new QCheckBox(tr("Use Yaw (will drift)"), this);
    mUseYawBox->setChecked(true);
    // Relies on the empty vertical layout that buildForm gave imuTab; without it layout() would
    // return null. The check box is added first and so sits above the board view.
    imuTab->layout()->addWidget(mUseYawBox);
    imuTab->layout()->addWidget(mBoardView);

    // Runs from the start, not just during playback, because playbackTick also notices when the
    // device has gone. Timeouts arrive through the event loop, so starting a timer a few lines
    // before connecting it loses no tick.
    mPlayTimer = new QTimer(this);
    mPlayTimer->setInterval(100);
    mCursorTime = 0.0;
    mPlayTimer->start();
    connect(mPlayTimer, &QTimer::timeout, this, &PageLogAnalysis::playbackTick);
    mGnssTimer = new QTimer(this);
    mGnssTimer->start(100);
    mLastGnssTime = 0;
    // Gets its connection below but is not started in this constructor, unlike the play and GNSS
    // timers.
    mStreamTimer = new QTimer(this);
    mStreamViewTimer = new QTimer(this);
    // Single shot, so one start leads to at most one call of showStreamRows, and it has to be
    // started again for the next.
    mStreamViewTimer->setSingleShot(true);
    connect(mStreamViewTimer, &QTimer::timeout, this, &PageLogAnalysis::showStreamRows);
    connect(mGnssTimer, &QTimer::timeout, this, &PageLogAnalysis::gnssPollTick);

    QFont legendFont = font();
    legendFont.setPointSize(9);
    mPlot->legend->setVisible(false);
    mPlot->legend->setFont(legendFont);
    // Inset 0 is the legend, which QCustomPlot places in the inset layout of the main axis rect by
    // default.
    mPlot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    mPlot->xAxis->setLabel(tr("Seconds (s)"));

    mCursorLine = mPlot->addCurve(mPlot->xAxis, mPlot->yAxis);
    // The cursor is a position marker and not a data series, so it gets no legend entry. It stays
    // hidden at first, as there is no position to mark yet.
    mCursorLine->removeFromLegend();
    mCursorLine->setPen(QPen(ThemeColors::getAppQColor(QStringLiteral("normalText"))));
    mCursorLine->setVisible(false);

    mPlotHint = new QCPItemText(mPlot);
    mPlotHint->setObjectName(QStringLiteral("plotHint"));
    // Coordinates are fractions of the axis rect, so 0.5, 0.5 is its centre whatever ranges the
    // axes show. With clipping off, a text wider than the axis rect is not cut at its edge.
    mPlotHint->position->setType(QCPItemPosition::ptAxisRectRatio);
    mPlotHint->position->setCoords(0.5, 0.5);
    mPlotHint->setPositionAlignment(Qt::AlignCenter);
    mPlotHint->setTextAlignment(Qt::AlignCenter);
    mPlotHint->setColor(ThemeColors::getAppQColor(QStringLiteral("normalText")));
    mPlotHint->setClipToAxisRect(false);
    // On the plot's own ground, so that the grid does not run through it.
    mPlotHint->setBrush(QBrush(ThemeColors::getAppQColor(QStringLiteral("plotBackground"))));
    mPlotHint->setPadding(QMargins(8, 6, 8, 6));
    updatePlotHint();

    connect(mMap, &MapWidget::infoPointClicked, this, &PageLogAnalysis::mapPointClicked);
    // The first route point can be what makes the map worth drawing tiles for, so the gate is
    // checked again with each point added.
    connect(mMap, &MapWidget::routePointAdded, this, &PageLogAnalysis::gateTiles);
    connect(mPlot, &QCustomPlot::mousePress, this, &PageLogAnalysis::plotMouse);
    connect(mPlot, &QCustomPlot::mouseMove, this, &PageLogAnalysis::plotMouse);
    connect(mPlot, &QCustomPlot::mouseWheel, this, &PageLogAnalysis::plotWheel);
    // Keeps the lower handle from passing the upper one by pushing the upper along: with the upper
    // at 5000, moving the lower to 6000 takes both to 6000. The handler below does the same the
    // other way round. The exchange ends because QSlider emits no valueChanged when the value
    // stays the same. A push runs spanRefresh in the nested handler as well as in this one.
    connect(spanSlider, &SuperSlider::alt_valueChanged, this, [this](int v) {
        if (v >= spanSlider->value()) {
            spanSlider->setValue(v);
        }
        spanRefresh();
    });
    // Mirror of the handler above: an upper handle moved to or below the lower one takes the lower
    // along, so the span can shrink to nothing but not turn negative.
    connect(spanSlider, &QSlider::valueChanged, this, [this](int v) {
        if (v <= spanSlider->alt_value()) {
            spanSlider->alt_setValue(v);
        }
        spanRefresh();
    });
    // Clicks select nothing in this table, whose mode is NoSelection, so selection changes come
    // from code. Plot and series table are both rebuilt from the new selection, which keeps them
    // in step.
    connect(dataTable, &QTableWidget::itemSelectionChanged, this, [this]() {
        plotSeries();
        updateSeriesTable();
    });
    connect(dataTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { plotButtonClicked(row); });
    connect(filterOutlierBox, &QGroupBox::toggled, this, &PageLogAnalysis::spanRefresh);
    // clearInfoTrace takes no index, so trace 2 is made current before it is cleared. Polling thus
    // begins with an empty trace, while switching it off leaves the collected points on the map.
    connect(pollGnssBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            mMap->setCurrentInfoTrace(2);
            mMap->clearInfoTrace();
        }
    });
    // The limits matter just while the filter is on, so editing them with the box unchecked costs
    // no refresh. Checking the box later refreshes through its own toggled signal and picks up the
    // new limits.
    const auto filterValue = [this]() {
        if (filterOutlierBox->isChecked()) {
            spanRefresh();
        }
    };
    connect(filterhAccBox, &QDoubleSpinBox::valueChanged, this, filterValue);
    connect(filterdMaxBox, &QDoubleSpinBox::valueChanged, this, filterValue);
    connect(tabWidget, &QTabWidget::currentChanged, this, [this]() { refreshFolderList(); });
    connect(mStreamTimer, &QTimer::timeout, this, &PageLogAnalysis::streamTick);

    // on_gridBox_toggled runs on changes, so the starting state has to be handed to the map once
    // by hand.
    mMap->setGridEnabled(gridBox->isChecked());
    refreshFolderList();
    refreshLocalList();

    // The last save folders are kept in members while the page lives. They are read here and
    // written back in the destructor, so a change reaches the settings when the page is destroyed.
    QSettings set;
    mLastCsvPath = set.value(QStringLiteral("pageloganalysis/lastSaveCsvPath")).toString();
    mLastSaveAsPath = set.value(QStringLiteral("pageloganalysis/lastSaveAsPath")).toString();
}

PageLogAnalysis::~PageLogAnalysis()
{
    QSettings set;
    set.setValue(QStringLiteral("pageloganalysis/lastSaveCsvPath"), mLastCsvPath);
    set.setValue(QStringLiteral("pageloganalysis/lastSaveAsPath"), mLastSaveAsPath);
    set.sync();
}

// Creates the widgets and stores them in members, from top to bottom of the page: log name, map,
// plot with tabs, and span slider. mapSplitter holds the map area above statSplitter, which in
// turn holds the plot beside the tabs.
void PageLogAnalysis::buildForm()
{
    auto *root = new QVBoxLayout(this);
    currentLog = logPageNamed(new QLabel(tr("No log opened"), this), "currentLog");
    root->addWidget(currentLog);

    mapSplitter = logPageNamed(new QSplitter(Qt::Vertical, this), "mapSplitter");
    mapSplitter->addWidget(buildMapArea());
    statSplitter = logPageNamed(new QSplitter(Qt::Horizontal, mapSplitter), "statSplitter");
    mapSplitter->addWidget(statSplitter);
    root->addWidget(mapSplitter, 1);

    mPlot = logPageNamed(new DeferredPlot(statSplitter), "plot");
    statSplitter->addWidget(mPlot);
    tabWidget = logPageNamed(new QTabWidget(statSplitter), "tabWidget");
    tabWidget->setTabShape(QTabWidget::Triangular);
    statSplitter->addWidget(tabWidget);

    tabWidget->addTab(buildSourceTab(), tr("Source"));
    // Index 0 is the Source tab added just before; a tab put in front of it would take over this
    // tooltip.
    tabWidget->setTabToolTip(0, tr("Browse directory of last log file."));
    tabWidget->addTab(buildDataTab(), tr("Data"));

    auto *statTab = new QWidget(tabWidget);
    auto *statLayout = new QVBoxLayout(statTab);
    statTable = logPageNamed(new QTableWidget(0, 2, statTab), "statTable");
    statTable->setHorizontalHeaderLabels({tr("Name"), tr("Value")});
    statTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statTable->horizontalHeader()->setStretchLastSection(true);
    statLayout->addWidget(statTable);
    tabWidget->addTab(statTab, tr("Stats"));

    imuTab = logPageNamed(new QWidget(tabWidget), "imuTab");
    // A layout built with a widget as its parent installs itself there, so the pointer need not be
    // kept. The constructor reaches it again through imuTab->layout().
    new QVBoxLayout(imuTab);
    tabWidget->addTab(imuTab, tr("IMU"));
    tabWidget->addTab(buildExportTab(), tr("Export"));
    tabWidget->setCurrentIndex(0);
    browseTabWidget->setCurrentIndex(0);

    spanSlider = logPageNamed(new SuperSlider(this), "spanSlider");
    spanSlider->setOrientation(Qt::Horizontal);
    spanSlider->setRange(0, 10000);
    spanSlider->setValue(10000);
    root->addWidget(spanSlider);

    // Connects slots such as on_gridBox_toggled to the child whose object name matches. It has to
    // come last, because it finds just the children that exist by now. A name changed without its
    // slot still compiles but loses the connection. Coming last also means that the check states
    // set while building run none of these slots.
    QMetaObject::connectSlotsByName(this);
}

QWidget *PageLogAnalysis::buildMapArea()
{
    auto *area = new QWidget(this);
    auto *layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    mMap = logPageNamed(new MapWidget(area), "map");
    layout->addWidget(mMap, 1);

    // The controls beside the map scroll, so they never make the window
    // taller than the screen.
    auto *columnHost = new QWidget();
    // The column's host has no parent at first; the scroll area takes ownership of it in setWidget
    // below, once the column is filled.
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    auto *columnScroll = new QScrollArea(area);
    columnScroll->setFrameShape(QFrame::NoFrame);
    columnScroll->setWidgetResizable(true);
    columnScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(columnScroll);
    gridBox = logPageNamed(new QCheckBox(tr("Grid"), area), "gridBox");
    followBox = logPageNamed(new QCheckBox(tr("Follow"), area), "followBox");
    followBox->setToolTip(tr("Follow log position on map"));
    autoZoomBox = logPageNamed(new QCheckBox(tr("AutoZoom"), area), "autoZoomBox");
    autoZoomBox->setToolTip(tr("Zoom in on trajectory when zooming in on data."));
    pollGnssBox = logPageNamed(new QCheckBox(tr("Poll GNSS"), area), "pollGnssBox");
    pollGnssBox->setToolTip(tr("Poll realtime GNSS-data from the connected device."));
    updateRtBox = logPageNamed(new QCheckBox(tr("Update RT"), area), "updateRtBox");
    updateRtBox->setToolTip(tr("Update plots while receiving data"));
    updateRtBox->setChecked(true);
    for (QCheckBox *box : {gridBox, followBox, autoZoomBox, pollGnssBox, updateRtBox}) {
        column->addWidget(box);
    }

    auto *tiles = new QGroupBox(tr("Tiles"), area);
    auto *tilesLayout = new QVBoxLayout(tiles);
    // The three radio buttons share one parent, which makes them exclusive. Changing the choice
    // therefore emits toggled twice, once from the button going off and once from the one going
    // on, and the tile slots are written to bear both.
    tilesOsmButton = logPageNamed(new QRadioButton(tr("OSM"), tiles), "tilesOsmButton");
    tilesOsmButton->setToolTip(tr("Tiles from %1, run by the OpenStreetMap Foundation. They see which tiles you view.")
                                   .arg(QStringLiteral("https://tile.openstreetmap.org")));
    tilesOsmButton->setChecked(true);
    tilesCustomButton = logPageNamed(new QRadioButton(tr("Custom"), tiles), "tilesCustomButton");
    tilesCustomButton->setToolTip(tr("Tiles from a provider of your choice, e.g. one you have a key for. Asks for the "
                                     "URL the first time."));
    tilesNoneButton = logPageNamed(new QRadioButton(tr("None"), tiles), "tilesNoneButton");
    tilesNoneButton->setToolTip(tr("No map behind the route: for a screenshot that does not show where it was"));
    tilesLayout->addWidget(tilesOsmButton);
    tilesLayout->addWidget(tilesCustomButton);
    tilesLayout->addWidget(tilesNoneButton);
    column->addWidget(tiles);

    filterOutlierBox = logPageNamed(new QGroupBox(tr("Filter Outliers"), area), "filterOutlierBox");
    // A checkable group box disables its children while unchecked, so the two limits can be edited
    // just while the filter applies. The starting limits are 20 m for accuracy and 50 km for
    // distance.
    filterOutlierBox->setCheckable(true);
    filterOutlierBox->setChecked(true);
    auto *filterLayout = new QVBoxLayout(filterOutlierBox);
    filterhAccBox = logPageNamed(new QDoubleSpinBox(filterOutlierBox), "filterhAccBox");
    filterhAccBox->setPrefix(tr("hAcc: "));
    filterhAccBox->setSuffix(tr(" m"));
    filterhAccBox->setToolTip(tr("Worst horizontal accuracy for points"));
    filterhAccBox->setDecimals(1);
    filterhAccBox->setValue(20);
    filterdMaxBox = logPageNamed(new QDoubleSpinBox(filterOutlierBox), "filterdMaxBox");
    filterdMaxBox->setPrefix(tr("dMax: "));
    filterdMaxBox->setSuffix(tr(" km"));
    filterdMaxBox->setToolTip(tr("Maximum distance from origin"));
    filterdMaxBox->setDecimals(1);
    filterdMaxBox->setMaximum(999);
    filterdMaxBox->setValue(50);
    filterLayout->addWidget(filterhAccBox);
    filterLayout->addWidget(filterdMaxBox);
    column->addWidget(filterOutlierBox);

    auto *buttons = new QHBoxLayout();
    centerButton = logPageButton("centerButton", QString(), area);
    centerButton->setToolTip(tr("Zoom in on trace"));
    playButton = logPageButton("playButton", QString(), area);
    playButton->setToolTip(tr("Play log in real time"));
    playButton->setCheckable(true);
    buttons->addWidget(centerButton);
    buttons->addWidget(playButton);
    column->addLayout(buttons);
    column->addStretch(1);
    columnScroll->setWidget(columnHost);
    // Sideways scrolling is off, so anything wider than the area would be out of reach. The
    // minimum width therefore covers the column's own width plus the vertical scroll bar, which
    // takes its space from the same area when it appears.
    columnScroll->setMinimumWidth(columnHost->sizeHint().width()
                                  + columnScroll->verticalScrollBar()->sizeHint().width());
    return area;
}

QWidget *PageLogAnalysis::buildSourceTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    browseTabWidget = logPageNamed(new QTabWidget(tab), "browseTabWidget");
    browseTabWidget->setToolTip(tr("Logs created from LispBM and sent to local Fernwick Tool."));
    layout->addWidget(browseTabWidget);

    kelbLogTab = logPageNamed(new QWidget(browseTabWidget), "kelbLogTab");
    auto *kelbLayout = new QVBoxLayout(kelbLogTab);
    kelbLogTable = logPageFileTable("kelbLogTable", kelbLogTab);
    kelbLogTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    kelbLayout->addWidget(kelbLogTable);
    kelbDisplay = logPageNamed(new DisplayPercentage(kelbLogTab), "kelbDisplay");
    kelbLayout->addWidget(kelbDisplay);
    auto *kelbButtons = new QGridLayout();
    kelbLogCancelButton = logPageButton("kelbLogCancelButton", tr("Cancel"), kelbLogTab);
    kelbSaveAsButton = logPageButton("kelbSaveAsButton", tr("Save as..."), kelbLogTab);
    kelbLogDeleteButton = logPageButton("kelbLogDeleteButton", tr("Delete"), kelbLogTab);
    kelbLogListOpenButton = logPageButton("kelbLogListOpenButton", tr("Open"), kelbLogTab);
    kelbLogListRefreshButton = logPageButton("kelbLogListRefreshButton", tr("Refresh"), kelbLogTab);
    kelbUpButton = logPageButton("kelbUpButton", tr("Up"), kelbLogTab);
    kelbUpButton->setToolTip(tr("Go up one directory"));
    kelbButtons->addWidget(kelbLogListOpenButton, 0, 0);
    kelbButtons->addWidget(kelbLogListRefreshButton, 0, 1);
    kelbButtons->addWidget(kelbUpButton, 0, 2);
    kelbButtons->addWidget(kelbSaveAsButton, 1, 0);
    kelbButtons->addWidget(kelbLogDeleteButton, 1, 1);
    kelbButtons->addWidget(kelbLogCancelButton, 1, 2);
    kelbLayout->addLayout(kelbButtons);
    browseTabWidget->addTab(kelbLogTab, tr("Connected Device"));

    auto *fsTab = new QWidget(browseTabWidget);
    auto *fsLayout = new QVBoxLayout(fsTab);
    pathLabel = logPageNamed(new QLabel(fsTab), "pathLabel");
    fsLayout->addWidget(pathLabel);
    logTable = logPageFileTable("logTable", fsTab);
    // One file at a time here, whereas the device list and the local list allow several rows to be
    // selected.
    logTable->setSelectionMode(QAbstractItemView::SingleSelection);
    fsLayout->addWidget(logTable);
    auto *fsButtons = new QHBoxLayout();
    openCsvButton = logPageButton("openCsvButton", tr("Browse..."), fsTab);
    openCsvButton->setToolTip(tr("Open CSV file..."));
    logListOpenButton = logPageButton("logListOpenButton", tr("Open"), fsTab);
    logListRefreshButton = logPageButton("logListRefreshButton", tr("Refresh"), fsTab);
    logListUpButton = logPageButton("logListUpButton", tr("Up"), fsTab);
    logListUpButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Upload-96.png")));
    for (QPushButton *b : {openCsvButton, logListOpenButton, logListRefreshButton, logListUpButton}) {
        fsButtons->addWidget(b);
    }
    fsLayout->addLayout(fsButtons);
    browseTabWidget->addTab(fsTab, tr("Filesystem"));

    auto *rtTab = new QWidget(browseTabWidget);
    auto *rtLayout = new QVBoxLayout(rtTab);
    openCurrentButton = logPageButton("openCurrentButton", tr("Open current"), rtTab);
    openCurrentButton->setToolTip(tr("Open log from RT data page"));
    rtLayout->addWidget(openCurrentButton);
    rtLayout->addStretch(1);
    browseTabWidget->addTab(rtTab, tr("Realtime"));

    auto *localTab = new QWidget(browseTabWidget);
    auto *localLayout = new QVBoxLayout(localTab);
    logLocalTable = logPageFileTable("logLocalTable", localTab);
    logLocalTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    localLayout->addWidget(logLocalTable);
    auto *localButtons = new QHBoxLayout();
    logLocalDeleteButton = logPageButton("logLocalDeleteButton", tr("Delete"), localTab);
    logLocalOpenButton = logPageButton("logLocalOpenButton", tr("Open Selected"), localTab);
    logLocalRefreshButton = logPageButton("logLocalRefreshButton", tr("Refresh"), localTab);
    logLocalDeleteButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Delete-96.png")));
    logLocalOpenButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Open Folder-96.png")));
    logLocalRefreshButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Refresh-96.png")));
    for (QPushButton *b : {logLocalDeleteButton, logLocalOpenButton, logLocalRefreshButton}) {
        localButtons->addWidget(b);
    }
    localLayout->addLayout(localButtons);
    browseTabWidget->addTab(localTab, tr("Local Logs"));
    return tab;
}

// Stacks two tables in a splitter: the chosen series above and the full list of data fields below.
// The field table gets its row widgets as rows come into view, by scrolling here and by show or
// resize in eventFilter, which spares a long log the cost of making them all at once.
QWidget *PageLogAnalysis::buildDataTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    dataSplitter = logPageNamed(new QSplitter(Qt::Vertical, tab), "dataSplitter");
    layout->addWidget(dataSplitter);

    seriesScroll = new QScrollArea(dataSplitter);
    seriesScroll->setWidgetResizable(true);
    selectedDataItems = logPageNamed(new QTableWidget(0, 6, seriesScroll), "selectedDataItems");
    selectedDataItems->setHorizontalHeaderLabels(
        {tr("Color"), tr("Series"), tr("Value"), tr("Scale"), tr("Axis"), tr("Remove")});
    selectedDataItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    selectedDataItems->setSelectionMode(QAbstractItemView::NoSelection);
    selectedDataItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    selectedDataItems->verticalHeader()->setVisible(false);
    selectedDataItems->verticalHeader()->setDefaultSectionSize(24);
    selectedDataItems->setShowGrid(false);
    selectedDataItems->setFocusPolicy(Qt::NoFocus);
    // The surrounding seriesScroll does the vertical scrolling, so a second bar inside the table
    // would be in the way.
    selectedDataItems->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *seriesHeader = selectedDataItems->horizontalHeader();
    seriesHeader->setStretchLastSection(false);
    // A negative width marks the column that stretches, here Series. The other five are fixed and
    // add up to 24 + 136 + 70 + 48 + 32 = 310 pixels, and the series name gets what is left. The
    // array needs one entry for each of the table's six columns.
    const int seriesWidths[] = {24, -1, 136, 70, 48, 32};
    for (int c = 0; c < 6; ++c) {
        if (seriesWidths[c] < 0) {
            seriesHeader->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            seriesHeader->setSectionResizeMode(c, QHeaderView::Fixed);
            selectedDataItems->setColumnWidth(c, seriesWidths[c]);
        }
    }
    seriesScroll->setWidget(selectedDataItems);
    dataSplitter->addWidget(seriesScroll);

    dataTable = logPageNamed(new QTableWidget(0, 6, dataSplitter), "dataTable");
    dataTable->setHorizontalHeaderLabels({tr("Name"), tr("Value"), tr("Y1"), tr("Y2"), tr("Scale"), tr("Plot")});
    dataTable->horizontalHeaderItem(3)->setToolTip(
        tr("<p>Show this data series on the second Y axis to the right</p><p>Y axes will be autoscaled "
           "independently</p>"));
    dataTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dataTable->setAlternatingRowColors(true);
    dataTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    dataTable->setSelectionMode(QAbstractItemView::NoSelection);
    dataTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *header = dataTable->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The first entry is a placeholder that keeps the indexes equal to the column numbers: the
    // loop starts at 1, because column 0 stretches. The user can resize the last column, and the
    // others stay fixed.
    const int widths[] = {0, 170, 30, 30, 60, 50};
    for (int c = 1; c < 6; ++c) {
        header->setSectionResizeMode(c, c == 5 ? QHeaderView::Interactive : QHeaderView::Fixed);
        dataTable->setColumnWidth(c, widths[c]);
    }
    // Y1, Y2 and Scale are hidden and not removed, so the column numbers hold and Plot is still
    // column 5. Code that addresses cells by number depends on that.
    for (int c = 2; c <= 4; ++c) {
        dataTable->setColumnHidden(c, true);
    }
    dataSplitter->addWidget(dataTable);
    connect(dataTable->verticalScrollBar(), &QScrollBar::valueChanged, this, &PageLogAnalysis::makeVisibleRowWidgets);
    // Show and resize events for the rows' area go to the viewport and not to the table itself, so
    // the filter is installed there.
    dataTable->viewport()->installEventFilter(this);
    return tab;
}

bool PageLogAnalysis::eventFilter(QObject *watched, QEvent *event)
{
    // Rows that come into view, by the table being shown or made taller,
    // get their widgets before they are painted.
    if (dataTable && watched == dataTable->viewport()
        && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        makeVisibleRowWidgets();
    }
    // The event is passed on in both cases, so the table still handles its own show and resize.
    return QWidget::eventFilter(watched, event);
}

QWidget *PageLogAnalysis::buildExportTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    auto *image = logPageNamed(new QGroupBox(tr("Image"), tab), "groupBox");
    auto *imageLayout = new QGridLayout(image);
    saveHeightBox = logPageNamed(new QSpinBox(image), "saveHeightBox");
    saveHeightBox->setPrefix(tr("H: "));
    // The maximum must be raised before the value is set. A QSpinBox ends at 99 by default and
    // clamps what it is given, so in the other order 720 would become 99. The same goes for the
    // width below.
    saveHeightBox->setMaximum(9999);
    saveHeightBox->setValue(720);
    saveWidthBox = logPageNamed(new QSpinBox(image), "saveWidthBox");
    saveWidthBox->setPrefix(tr("W: "));
    saveWidthBox->setMaximum(9999);
    saveWidthBox->setValue(1280);
    saveMapPdfButton = logPageButton("saveMapPdfButton", tr("PDF"), image);
    saveMapPdfButton->setToolTip(tr("Save map as PDF image"));
    saveMapPngButton = logPageButton("saveMapPngButton", tr("PNG"), image);
    saveMapPngButton->setToolTip(tr("Save map as Png image"));
    savePlotPdfButton = logPageButton("savePlotPdfButton", tr("PDF"), image);
    savePlotPdfButton->setToolTip(tr("Save plot as PDF image"));
    savePlotPngButton = logPageButton("savePlotPngButton", tr("PNG"), image);
    savePlotPngButton->setToolTip(tr("Save plot as PNG image"));
    showLegendBox = logPageNamed(new QCheckBox(tr("Show Legend"), image), "showLegendBox");
    imageLayout->addWidget(saveWidthBox, 0, 0);
    imageLayout->addWidget(saveHeightBox, 0, 1);
    imageLayout->addWidget(new QLabel(tr("Map"), image), 1, 0, 1, 2);
    imageLayout->addWidget(saveMapPdfButton, 2, 0);
    imageLayout->addWidget(saveMapPngButton, 2, 1);
    imageLayout->addWidget(new QLabel(tr("Plot"), image), 3, 0, 1, 2);
    imageLayout->addWidget(savePlotPdfButton, 4, 0);
    imageLayout->addWidget(savePlotPngButton, 4, 1);
    imageLayout->addWidget(showLegendBox, 5, 0, 1, 2);
    layout->addWidget(image);

    auto *all = logPageNamed(new QGroupBox(tr("All Data"), tab), "groupBox_2");
    auto *allLayout = new QVBoxLayout(all);
    saveCsvButton = logPageButton("saveCsvButton", tr("CSV"), all);
    saveCsvButton->setToolTip(tr("Save all data as CSV-file..."));
    allLayout->addWidget(saveCsvButton);
    layout->addWidget(all);
    layout->addStretch(1);
    return tab;
}

// Needs the buttons from buildForm. The Up button of the file list and the three buttons of the
// local list get their icons where they are built, so calling this again does not reload those.
void PageLogAnalysis::setThemeIcons()
{
    const auto icon = [](const char *path) { return QIcon(ThemeColors::getIcon(QLatin1String(path))); };
    centerButton->setIcon(icon("icons/icons8-target-96.png"));
    playButton->setIcon(icon("icons/Circled Play-96.png"));
    kelbSaveAsButton->setIcon(icon("icons/Save as-96.png"));
    kelbLogDeleteButton->setIcon(icon("icons/Delete-96.png"));
    kelbLogListOpenButton->setIcon(icon("icons/Open Folder-96.png"));
    kelbLogListRefreshButton->setIcon(icon("icons/Refresh-96.png"));
    kelbUpButton->setIcon(icon("icons/Upload-96.png"));
    openCsvButton->setIcon(icon("icons/Open Folder-96.png"));
    logListOpenButton->setIcon(icon("icons/Open Folder-96.png"));
    logListRefreshButton->setIcon(icon("icons/Refresh-96.png"));
    openCurrentButton->setIcon(icon("icons/Open Folder-96.png"));
    saveMapPdfButton->setIcon(icon("icons/Waypoint Map-96.png"));
    saveMapPngButton->setIcon(icon("icons/Waypoint Map-96.png"));
    savePlotPdfButton->setIcon(icon("icons/Line Chart-96.png"));
    savePlotPngButton->setIcon(icon("icons/Line Chart-96.png"));
    saveCsvButton->setIcon(icon("icons/Line Chart-96.png"));
}

// Takes the session whose signals feed this page. Passing the current one again does nothing,
// because a second set of connections would deliver each signal twice. Null is allowed and just
// leaves the page without a device, so users of mKelb must check it, as playbackTick does.
void PageLogAnalysis::setKelb(BoardSession *kelb)
{
    if (kelb == mKelb) {
        return;
    }
    mKelb = kelb;
    if (!kelb) {
        return;
    }
    Commands *c = kelb->commands();
    // The last two flags of the signal are ignored; just the field count, the rate and the
    // append-time flag matter to streamStart.
    connect(c, &Commands::logStart, this, [this](int fieldNum, double rateHz, bool appendTime, bool, bool) {
        streamStart(fieldNum, rateHz, appendTime);
    });
    connect(c, &Commands::logStop, this, &PageLogAnalysis::streamStop);
    // Headers and samples go straight into mStream, at the index the device gives, and nothing is
    // drawn here. Display is left to the timer slots, so a high sample rate does not mean a
    // repaint for each packet.
    connect(c, &Commands::logConfigField, this,
            [this](int fieldInd, const LOG_HEADER &header) { mStream.setField(fieldInd, header); });
    connect(c, &Commands::logSamples, this,
            [this](int fieldStart, const QList<double> &samples) { mStream.setValues(fieldStart, samples); });
    connect(c, &Commands::fileProgress, this, [this](int32_t prog, int32_t tot, double percentage, double bytesPerSec) {
        transferProgress(prog, tot, percentage, bytesPerSec);
    });
    connect(c, &Commands::gnssRx, this, [this](const GNSS_DATA &val, uint) { gnssReceived(val); });
}

// Stores the samples in place of any earlier set and does not open them. Taking them by value lets
// a caller move a large log in without copying it.
void PageLogAnalysis::setRealtimeLog(RtLogSamples samples)
{
    mRtSamples = std::move(samples);
}

// Gives each URL a cache folder of its own, so tiles from different providers do not mix. The name
// is the first 16 of the 64 hex digits of the URL's SHA-256 hash, which makes it a valid folder
// name of fixed length and keeps a key in the URL out of the path. Any change to the URL, even
// just its key, leads to another folder and so to a fresh cache.
QString PageLogAnalysis::customTileFolder(const QString &url)
{
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/osm_tiles/custom/")
        + QString::fromLatin1(digest.left(16));
}

// Points the tile client at the server and cache folder of the checked button. With None checked
// it changes nothing, as gateTiles is what switches tiles off then. The tiles held in memory are
// dropped on each change, since they may come from the previous server and would otherwise still
// be shown.
void PageLogAnalysis::updateTileSource()
{
    OsmClient *osm = mMap->osmClient();
    if (tilesOsmButton->isChecked()) {
        osm->setTileServerUrl(OsmClient::defaultTileServerUrl());
        osm->setCacheDir(OsmClient::defaultTileCacheDir());
        osm->clearCacheMemory();
    } else if (tilesCustomButton->isChecked()) {
        const QString url = QSettings().value(QLatin1String(kLogPageTileUrlKey)).toString();
        osm->setTileServerUrl(url);
        osm->setCacheDir(customTileFolder(url));
        osm->clearCacheMemory();
    }
}

// Tiles are fetched only once the map has something of this page's to show,
// so that opening the program contacts no tile server.
void PageLogAnalysis::gateTiles()
{
    // Content means a route with a point in it or at least one info trace that is not empty; the
    // loop stops at the first such trace. An empty map stays without tiles whichever source is
    // chosen.
    bool content = !mMap->route().isEmpty();
    for (int t = 0; t < mMap->infoTraceCount() && !content; ++t) {
        content = !mMap->infoTrace(t).isEmpty();
    }
    // None wins over content: the tiles stay off even with a route on the map.
    mMap->setTilesEnabled(content && !tilesNoneButton->isChecked());
}

void PageLogAnalysis::on_gridBox_toggled(bool checked)
{
    mMap->setGridEnabled(checked);
}

// Runs when the button goes off as well as on. The argument is ignored because updateTileSource
// reads the buttons themselves.
void PageLogAnalysis::on_tilesOsmButton_toggled(bool)
{
    updateTileSource();
    mMap->update();
}

// Asks for the tile URL when Custom is switched on, and stores and applies it if it passes the
// check. If the user cancels or the text is refused, the choice goes to OSM, even when None was
// chosen before. Checking OSM unchecks this button and so enters this slot again with false, which
// takes the short first branch.
void PageLogAnalysis::on_tilesCustomButton_toggled(bool checked)
{
    if (!checked) {
        updateTileSource();
        mMap->update();
        return;
    }
    QSettings set;
    const QString label = tr("Tile URL, with {z}, {x} and {y} where the zoom level and the tile go, e.g.") + '\n'
        + QStringLiteral("https://tiles.example.com/{z}/{x}/{y}.png?key=YOUR_KEY") + QStringLiteral("\n\n")
        + tr("Check the provider's terms first; most want a key of your own.");
    bool ok = false;
    // The dialog starts with the stored URL, so a user who has one can just confirm it. Spaces
    // around a pasted URL are trimmed before it is checked.
    const QString url = AskUser::current()
                            ->editText(this, tr("Custom map tiles"), label,
                                       set.value(QLatin1String(kLogPageTileUrlKey)).toString(), &ok)
                            .trimmed();
    if (!ok) {
        tilesOsmButton->setChecked(true);
        return;
    }
    // All three placeholders must be present, since a tile is addressed by zoom, column and row: a
    // text with {z} and {x} but no {y} is refused. A refused text is not stored, so an earlier URL
    // survives.
    const bool valid = url.contains(QLatin1String("{z}")) && url.contains(QLatin1String("{x}"))
        && url.contains(QLatin1String("{y}")) && QUrl(url, QUrl::TolerantMode).isValid();
    if (!valid) {
        AskUser::current()->warning(this, tr("Custom map tiles"), tr("The URL needs {z}, {x} and {y} in it."));
        tilesOsmButton->setChecked(true);
        return;
    }
    // Must come before updateTileSource, which reads the URL from the settings. It uses a
    // QSettings object of its own, but objects for the same settings in one process see each
    // other's changes at once.
    set.setValue(QLatin1String(kLogPageTileUrlKey), url);
    updateTileSource();
    mMap->update();
}

// Runs for both directions, and gateTiles reads the button's state. Leaving None therefore allows
// tiles again if the map has content, while the slot of the newly chosen button sets the source.
void PageLogAnalysis::on_tilesNoneButton_toggled(bool)
{
    gateTiles();
    mMap->update();
}

// Serves both press and move. QCustomPlot emits these signals before it handles the event itself,
// so the orientation set here already applies to the same press. Shift has to be the one modifier
// held; Ctrl with Shift gives no direction.
void PageLogAnalysis::plotMouse(QMouseEvent *event)
{
    const Qt::Orientations o = event->modifiers() == Qt::ShiftModifier ? Qt::Vertical : Qt::Orientations();
    mPlot->axisRect()->setRangeDrag(o);
    mPlot->axisRect()->setRangeZoom(o);
    // Tests buttons(), the buttons held down, because button() is empty for move events. That way
    // the cursor follows a drag and not just the first click.
    if (event->buttons() & Qt::LeftButton) {
        const double x = std::round(event->position().x());
        showCursorAt(mPlot->xAxis->pixelToCoord(x));
    }
}

// With Shift held, leaves the wheel to QCustomPlot as a vertical zoom. Otherwise it zooms in time
// by moving both slider handles, whose handlers then refresh the span.
void PageLogAnalysis::plotWheel(QWheelEvent *event)
{
    if (event->modifiers() == Qt::ShiftModifier) {
        mPlot->axisRect()->setRangeDrag(Qt::Vertical);
        mPlot->axisRect()->setRangeZoom(Qt::Vertical);
        return;
    }
    mPlot->axisRect()->setRangeDrag(Qt::Orientations());
    mPlot->axisRect()->setRangeZoom(Qt::Orientations());
    const double upper = mPlot->xAxis->range().upper;
    // The mouse's place is a fraction of an x range that ends at 0 (or is not
    // a number): there is no fraction to share the step by.
    if (upper == 0.0 || !std::isfinite(upper)) {
        return;
    }
    // Turns the mouse position into a share of the axis' upper end: at 25 s with the axis ending
    // at 100 s, f is 0.25.
    const double f = mPlot->xAxis->pixelToCoord(event->position().x()) / upper;
    // Converting a value that is not finite to int is undefined in C++, so it must not reach the
    // casts below.
    if (!std::isfinite(f)) {
        return;
    }
    // One notch of a common wheel gives 120. With f at 0.25, the lower handle rises by 30 and the
    // upper falls by 90, so handles at 0 and 10000 go to 30 and 9910. The larger step falls on the
    // side with more data, which keeps the time under the mouse roughly in place. Truncation
    // towards zero gives the same steps in both directions, so a notch back returns to 0 and
    // 10000.
    const double d = event->angleDelta().y();
    spanSlider->alt_setValue(spanSlider->alt_value() + int(std::trunc(f * d)));
    spanSlider->setValue(spanSlider->value() - int(std::trunc((1.0 - f) * d)));
}

// Passes on the AutoZoom state of the moment. It takes no argument on purpose of its connections:
// the toggled signal of filterOutlierBox carries a bool, which is dropped here and so can't be
// mistaken for the zoom flag.
void PageLogAnalysis::spanRefresh()
{
    refreshSpan(autoZoomBox->isChecked());
}

// Moves the cursor to the log time of a clicked map point. The point's info text holds its time as
// a number, and subtracting the first selected row's time gives seconds from the start of the
// selection: 36012.5 with a first row at 36000 gives 12.5. Points whose text is no number are
// ignored, as are clicks without a time column or selected rows.
void PageLogAnalysis::mapPointClicked(const LocPoint &point)
{
    if (mLog.indexTDay < 0 || mLog.selectedRows.isEmpty()) {
        return;
    }
    bool ok = false;
    const double t = point.getInfo().toDouble(&ok);
    if (!ok) {
        return;
    }
    showCursorAt(t - mLog.selectedRows.first().value(mLog.indexTDay));
}

// Called every 100 ms, whether or not a log is playing. It moves the playback cursor on, and
// separately empties the device's file list once the port is closed.
void PageLogAnalysis::playbackTick()
{
    if (playButton->isChecked() && !mLog.selectedRows.isEmpty()) {
        // The step is taken from the timer's interval, here 0.1 s, so playback stays at real-time
        // speed if the interval is changed. It counts ticks and not clock time, so delayed ticks
        // make it fall behind.
        mCursorTime += mPlayTimer->interval() / 1000.0;
        if (mLog.indexTDay >= 0) {
            // Playback ends by releasing the button when the cursor passes the end. With 0.25 s
            // selected, 0.1 and 0.2 are shown and the tick at 0.3 stops it.
            if (mLog.selectedDuration() >= mCursorTime) {
                showCursorAt(mCursorTime);
            } else {
                playButton->setChecked(false);
            }
        }
    }
    // A closed port makes the listing stale, so the remembered folder and the rows go together.
    // The row check spares the table a needless reset on each tick while the device stays away.
    if (mKelb && !mKelb->isPortConnected()) {
        mDeviceDir.clear();
        if (kelbLogTable->rowCount() > 0) {
            kelbLogTable->setRowCount(0);
        }
    }
}
