#include "experimentplot.h"

#include "askuser.h"
#include "atomicfile.h"
#include "boardsession.h"
#include "commands.h"
#include "deferredplot.h"
#include "experimentplotfile.h"
#include "plotstyle.h"
#include "themecolors.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

namespace {

QToolButton *tool(QWidget *parent, const char *name, const QString &tip, bool checkable, bool checked)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMaximumSize(25, 25);
    b->setToolTip(tip);
    b->setCheckable(checkable);
    b->setChecked(checked);
    return b;
}

QIcon twoStateIcon(const QString &on, const QString &off)
{
    QIcon icon;
    icon.addPixmap(ThemeColors::getIcon(on), QIcon::Normal, QIcon::On);
    icon.addPixmap(ThemeColors::getIcon(off), QIcon::Normal, QIcon::Off);
    return icon;
}

QPushButton *push(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}

ExperimentPlot::ExperimentPlot(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    auto *top = new QHBoxLayout(this);
    top->setObjectName(QStringLiteral("horizontalLayout"));
    top->setContentsMargins(0, 0, 0, 0);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *col = new QVBoxLayout(contents);
    col->setObjectName(QStringLiteral("verticalLayout_2"));
    col->setSpacing(2);
    col->setContentsMargins(3, 3, 9, 3);

    auto *settings = new QGroupBox(tr("Settings"), contents);
    settings->setObjectName(QStringLiteral("groupBox_3"));
    auto *grid2 = new QGridLayout(settings);
    grid2->setObjectName(QStringLiteral("gridLayout_2"));
    grid2->setSpacing(2);
    grid2->setContentsMargins(3, 3, 3, 3);
    mHistoryBox = new QSpinBox(settings);
    mHistoryBox->setObjectName(QStringLiteral("experimentHistoryBox"));
    mHistoryBox->setPrefix(tr("History: "));
    mHistoryBox->setRange(2, 10000);
    mHistoryBox->setSingleStep(50);
    mHistoryBox->setValue(2000);
    mHistoryBox->setToolTip(tr("Drop old samples when the plot grows larger than this"));
    grid2->addWidget(mHistoryBox, 0, 0, 1, 6);
    for (int i = 0; i < 6; ++i) {
        const QByteArray name = "experimentGraph" + QByteArray::number(i + 1) + "Button";
        QToolButton *b = tool(settings, name.constData(), i < 4 ? tr("Show this graph") : QString(), true, true);
        grid2->addWidget(b, 1, i);
        mGraphButtons.append(b);
    }
    mClearDataButton = tool(settings, "experimentClearDataButton", tr("Clear data from plots"), false, false);
    mShowLineButton = tool(settings, "experimentShowLineButton", tr("LinePlot"), true, true);
    mScatterButton = tool(settings, "experimentScatterButton", tr("Use Scatterplot"), true, false);
    mAutoScaleButton
        = tool(settings, "experimentAutoScaleButton", tr("Auto-Scale Plot when samples are received"), true, true);
    mHZoomButton = tool(settings, "experimentHZoomButton", tr("Enable Horizontal Zoom"), true, true);
    mVZoomButton = tool(settings, "experimentVZoomButton", tr("Enable Vertical Zoom"), true, true);
    const QList<QToolButton *> row2{mClearDataButton, mShowLineButton, mScatterButton,
                                    mAutoScaleButton, mHZoomButton,    mVZoomButton};
    for (int i = 0; i < row2.size(); ++i) {
        grid2->addWidget(row2[i], 2, i);
    }
    col->addWidget(settings);

    auto *import = new QGroupBox(tr("Import"), contents);
    import->setObjectName(QStringLiteral("groupBox"));
    auto *importLayout = new QVBoxLayout(import);
    importLayout->setObjectName(QStringLiteral("verticalLayout"));
    importLayout->setSpacing(2);
    importLayout->setContentsMargins(3, 3, 3, 3);
    importLayout->addWidget(push(import, "experimentLoadXmlButton", tr("XML")));
    col->addWidget(import);

    auto *exportBox = new QGroupBox(tr("Export"), contents);
    exportBox->setObjectName(QStringLiteral("groupBox_2"));
    auto *grid = new QGridLayout(exportBox);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(2);
    grid->setContentsMargins(3, 3, 3, 3);
    mWBox = new QSpinBox(exportBox);
    mWBox->setObjectName(QStringLiteral("experimentWBox"));
    mWBox->setPrefix(tr("W: "));
    mWBox->setRange(0, 4000);
    mWBox->setValue(640);
    mWBox->setToolTip(tr("Export Width"));
    mHBox = new QSpinBox(exportBox);
    mHBox->setObjectName(QStringLiteral("experimentHBox"));
    mHBox->setPrefix(tr("H: "));
    mHBox->setRange(0, 4000);
    mHBox->setValue(480);
    mHBox->setToolTip(tr("Export Height"));
    mScaleBox = new QDoubleSpinBox(exportBox);
    mScaleBox->setObjectName(QStringLiteral("experimentScaleBox"));
    mScaleBox->setPrefix(tr("Scale: "));
    mScaleBox->setSingleStep(0.1);
    mScaleBox->setValue(1.0);
    mScaleBox->setToolTip(tr("Export Scale"));
    grid->addWidget(mWBox, 0, 0);
    grid->addWidget(mHBox, 0, 1);
    grid->addWidget(mScaleBox, 1, 0, 1, 2);
    grid->addWidget(push(exportBox, "experimentSaveXmlButton", tr("XML")), 2, 0);
    grid->addWidget(push(exportBox, "experimentSavePngButton", tr("PNG")), 2, 1);
    grid->addWidget(push(exportBox, "experimentSaveCsvButton", tr("CSV")), 3, 0);
    grid->addWidget(push(exportBox, "experimentSavePdfButton", tr("PDF")), 3, 1);
    col->addWidget(exportBox);
    col->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scroll->setWidget(contents);
    top->addWidget(scroll);

    mPlot = new DeferredPlot(this);
    mPlot->setObjectName(QStringLiteral("experimentPlot"));
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    policy.setHorizontalStretch(1);
    mPlot->setSizePolicy(policy);
    top->addWidget(mPlot);

    QMetaObject::connectSlotsByName(this);

    mHZoomButton->setIcon(twoStateIcon(QStringLiteral("icons/expand_on.png"), QStringLiteral("icons/expand_off.png")));
    mVZoomButton->setIcon(
        twoStateIcon(QStringLiteral("icons/expand_v_on.png"), QStringLiteral("icons/expand_v_off.png")));
    mAutoScaleButton->setIcon(twoStateIcon(QStringLiteral("icons/size_on.png"), QStringLiteral("icons/size_off.png")));
    for (int i = 0; i < 6; ++i) {
        setLayeredIcon(mGraphButtons[i], QString(), QString::number(i + 1));
    }
    setLayeredIcon(mShowLineButton, QStringLiteral("icons/3ph_sine.png"), QString());
    setLayeredIcon(mScatterButton, QStringLiteral("icons/Polyline-96.png"), QString());
    mClearDataButton->setIcon(QIcon(ThemeColors::getIcon(QStringLiteral("icons/Delete-96.png"))));

    mTimer = new QTimer(this);
    mTimer->start(20);

    PlotStyle::setPlotColors(mPlot);
    mPlot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    connect(mTimer, &QTimer::timeout, this, &ExperimentPlot::timerSlot);
    const auto changed = [this]() { mGraphsChanged = true; };
    for (QToolButton *b : mGraphButtons) {
        connect(b, &QToolButton::toggled, this, changed);
    }
    connect(mScatterButton, &QToolButton::toggled, this, changed);
    connect(mShowLineButton, &QToolButton::toggled, this, changed);
    connect(mAutoScaleButton, &QToolButton::toggled, this, changed);
    connect(mHZoomButton, &QToolButton::toggled, this, &ExperimentPlot::applyZoom);
    connect(mVZoomButton, &QToolButton::toggled, this, &ExperimentPlot::applyZoom);
}

ExperimentPlot::~ExperimentPlot() = default;

void ExperimentPlot::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    Commands *c = mKelb->commands();
    connect(c, &Commands::plotInitReceived, this, &ExperimentPlot::plotInitReceived);
    connect(c, &Commands::plotDataReceived, this, &ExperimentPlot::plotDataReceived);
    connect(c, &Commands::plotAddGraphReceived, this, &ExperimentPlot::plotAddGraphReceived);
    connect(c, &Commands::plotSetGraphReceived, this, &ExperimentPlot::plotSetGraphReceived);
}

QPixmap ExperimentPlot::layeredIcon(const QString &background, const QString &foreground, const QString &text)
{
    QPixmap pix(133, 133);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect whole(0, 0, pix.width(), pix.height());
    if (!background.isEmpty()) {
        p.drawPixmap(whole, ThemeColors::getIcon(background));
    }
    if (!foreground.isEmpty()) {
        p.drawPixmap(whole, ThemeColors::getIcon(foreground));
    }
    if (!text.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(pix.height());
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(ThemeColors::getAppQColor(QStringLiteral("lightText")));
        p.drawText(whole, Qt::AlignCenter, text);
    }
    p.end();
    return pix;
}

void ExperimentPlot::setLayeredIcon(QToolButton *button, const QString &path, const QString &text)
{
    QIcon icon;
    icon.addPixmap(layeredIcon(QStringLiteral("icons/glow.png"), path, text), QIcon::Normal, QIcon::On);
    icon.addPixmap(layeredIcon(QString(), path, text), QIcon::Normal, QIcon::Off);
    button->setIcon(icon);
}

void ExperimentPlot::plotInitReceived(QString xLabel, QString yLabel)
{
    mGraphs.clear();
    mPlot->clearGraphs();
    mPlot->xAxis->setLabel(xLabel);
    mPlot->yAxis->setLabel(yLabel);
    mGraphsChanged = true;
}

void ExperimentPlot::plotDataReceived(double x, double y)
{
    // A graph number outside what the wire can carry selects no record, so a
    // script cannot make the plot allocate millions of them.
    if (mGraphNow < 0 || mGraphNow >= kMaxGraphs) {
        return;
    }
    while (mGraphs.size() <= mGraphNow) {
        mGraphs.append(ExperimentGraph());
    }
    ExperimentGraph &g = mGraphs[mGraphNow];
    g.xData.append(x);
    g.yData.append(y);
    const qsizetype h = mHistoryBox->value();
    if (g.xData.size() > h) {
        const qsizetype drop = g.xData.size() - h;
        g.xData.remove(0, drop);
        g.yData.remove(0, qMin(drop, g.yData.size()));
    }
    mGraphsChanged = true;
}

void ExperimentPlot::plotAddGraphReceived(QString name)
{
    ExperimentGraph g;
    g.label = name;
    const qsizetype n = qMin<qsizetype>(mGraphs.size() + 1, 6);
    g.color = ThemeColors::getAppQColor(QStringLiteral("plot_graph%1").arg(n));
    mGraphs.append(g);
    mGraphsChanged = true;
}

void ExperimentPlot::plotSetGraphReceived(int graph)
{
    mGraphNow = graph;
}

void ExperimentPlot::on_experimentClearDataButton_clicked()
{
    for (ExperimentGraph &g : mGraphs) {
        g.xData.clear();
        g.yData.clear();
    }
    mGraphsChanged = true;
}

void ExperimentPlot::timerSlot()
{
    if (!mGraphsChanged) {
        return;
    }
    mPlot->clearGraphs();
    for (qsizetype i = 0; i < mGraphs.size(); ++i) {
        if (i < 6 && !mGraphButtons[i]->isChecked()) {
            continue;
        }
        const ExperimentGraph &rec = mGraphs.at(i);
        QCPGraph *g = mPlot->addGraph();
        g->setData(QVector<double>(rec.xData), QVector<double>(rec.yData), false);
        g->setName(rec.label);
        g->setPen(QPen(rec.color));
        if (mScatterButton->isChecked()) {
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
        }
        g->setLineStyle(mShowLineButton->isChecked() ? QCPGraph::lsLine : QCPGraph::lsNone);
    }
    mPlot->legend->setVisible(mGraphs.size() >= 2);
    if (mAutoScaleButton->isChecked()) {
        mPlot->rescaleAxes();
    }
    mPlot->replotWhenVisible();
    mGraphsChanged = false;
}

void ExperimentPlot::applyZoom()
{
    Qt::Orientations o;
    if (mHZoomButton->isChecked()) {
        o |= Qt::Horizontal;
    }
    if (mVZoomButton->isChecked()) {
        o |= Qt::Vertical;
    }
    mPlot->axisRect()->setRangeZoom(o);
}

QString ExperimentPlot::askSave(const QString &caption, const QString &filter, const QString &extension)
{
    QString path = AskUser::current()->saveFile(this, caption, QString(), filter);
    if (!path.isEmpty() && !path.toLower().endsWith(extension)) {
        path += extension;
    }
    return path;
}

void ExperimentPlot::showError(const QString &title, const QString &text)
{
    AskUser::current()->critical(this, title, text);
}

bool ExperimentPlot::writeFile(const QString &path, const QByteArray &data, const QString &title)
{
    AtomicFile file(path);
    if (!file.open()) {
        showError(title, QStringLiteral("Could not open\n") + path + QStringLiteral("\nfor writing"));
        return false;
    }
    if (!file.write(data) || !file.commit()) {
        showError(title, QStringLiteral("Could not write\n") + path + QStringLiteral("\n") + file.reason());
        return false;
    }
    return true;
}

void ExperimentPlot::on_experimentSaveXmlButton_clicked()
{
    const QString path = askSave(tr("Save Plot"), tr("Xml files (*.xml)"), QStringLiteral(".xml"));
    if (path.isEmpty()) {
        return;
    }
    writeFile(path, ExperimentPlotFile::toXml(mPlot->xAxis->label(), mPlot->yAxis->label(), mGraphs),
              QStringLiteral("Save Plot"));
}

void ExperimentPlot::on_experimentSaveCsvButton_clicked()
{
    const QString path = askSave(tr("Save Plot"), tr("Csv files (*.csv)"), QStringLiteral(".csv"));
    if (path.isEmpty()) {
        return;
    }
    writeFile(path, ExperimentPlotFile::toCsv(mGraphs), QStringLiteral("Save Plot"));
}

void ExperimentPlot::on_experimentSavePngButton_clicked()
{
    const QString path = askSave(tr("Save Image"), tr("PNG Files (*.png)"), QStringLiteral(".png"));
    if (path.isEmpty()) {
        return;
    }
    int w = mWBox->value();
    int h = mHBox->value();
    if (w == 0 || h == 0) {
        w = mPlot->width();
        h = mPlot->height();
    }
    QImage image = mPlot->toPixmap(w, h, mScaleBox->value()).toImage();
    image.setDotsPerMeterX(qRound(96 / 0.0254));
    image.setDotsPerMeterY(qRound(96 / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        showError(QStringLiteral("Save Image"), QStringLiteral("Could not render the plot for\n") + path);
        return;
    }
    writeFile(path, bytes, QStringLiteral("Save Image"));
}

void ExperimentPlot::on_experimentSavePdfButton_clicked()
{
    const QString path = askSave(tr("Save PDF"), tr("PDF Files (*.pdf)"), QStringLiteral(".pdf"));
    if (path.isEmpty()) {
        return;
    }
    // The PDF writer wants a path; it writes beside the target and the result
    // takes the target's place only when complete.
    const QString partial = path + QStringLiteral(".part");
    const bool ok = mPlot->savePdf(partial, mWBox->value(), mHBox->value(), QCP::epAllowCosmetic);
    QFile::remove(path);
    if (!ok || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        showError(QStringLiteral("Save PDF"), QStringLiteral("Could not write\n") + path);
    }
}

void ExperimentPlot::on_experimentLoadXmlButton_clicked()
{
    const QString caption = tr("Load Plot");
    const QString filter = tr("Xml files (*.xml)");
    const QString path = AskUser::current()->openFile(this, caption, QString(), filter);
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showError(QStringLiteral("Load Plot"),
                  QStringLiteral("Could not open\n") + path + QStringLiteral("\nfor reading"));
        return;
    }
    const ExperimentPlotFile::LoadResult r = ExperimentPlotFile::fromXml(file.readAll());
    file.close();
    if (!r.plotFound && r.error.isEmpty()) {
        showError(QStringLiteral("Load Plot"), QStringLiteral("plot tag not found in ") + path);
        return;
    }
    if (!r.error.isEmpty()) {
        // A damaged file replaces nothing: the plot keeps what it showed.
        showError(QStringLiteral("Load Plot"),
                  QStringLiteral("Could not read\n") + path + QStringLiteral("\n") + r.error);
        return;
    }
    mGraphs = r.content.graphs;
    if (r.content.hasXLabel) {
        mPlot->xAxis->setLabel(r.content.xLabel);
    }
    if (r.content.hasYLabel) {
        mPlot->yAxis->setLabel(r.content.yLabel);
    }
    mGraphsChanged = true;
    if (mKelb) {
        mKelb->emitStatusMessage(QStringLiteral("Loaded plot"), true);
    }
}
