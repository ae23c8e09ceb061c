// The LispBM page's statistics: polling, the bars, the bindings table and
// the plot of the chosen bindings.
#include "boardsession.h"
#include "commands.h"
#include "deferredplot.h"
#include "ktextbrowser.h"
#include "pagelisp.h"
#include "utility.h"

#include <QtCore/QSettings>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

void PageLisp::setUpPlot()
{
    mPollTimer.start(1000 / mPollRateBox->value());
    connect(&mPollTimer, &QTimer::timeout, this, &PageLisp::pollTick);
    connect(mPollRateBox, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int hz) { mPollTimer.setInterval(1000 / hz); });

    auto applyZoom = [this]() {
        Qt::Orientations o;
        if (mZoomHButton->isChecked()) {
            o |= Qt::Horizontal;
        }
        if (mZoomVButton->isChecked()) {
            o |= Qt::Vertical;
        }
        mBindingPlot->axisRect()->setRangeZoom(o);
    };
    connect(mZoomHButton, &QToolButton::toggled, this, applyZoom);
    connect(mZoomVButton, &QToolButton::toggled, this, applyZoom);
    applyZoom();

    mBindingPlot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    mBindingPlot->legend->setVisible(true);
    QFont legendFont = font();
    legendFont.setPointSize(9);
    mBindingPlot->legend->setFont(legendFont);
    mBindingPlot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    mBindingPlot->xAxis->setLabel(tr("Age (s)"));
    mBindingPlot->xAxis->setRangeReversed(true);
    mBindingPlot->yAxis->setLabel(tr("Value"));
}

void PageLisp::pollTick()
{
    mDebugEdit->setMaxLines(QSettings().value(QStringLiteral("scripting/replMaxLines"), 5000).toInt());
    if (mPollOffButton->isChecked() || !mKelb) {
        return;
    }
    mKelb->commands()->lispGetStats(mPollAllButton->isChecked());
}

void PageLisp::statsReceived(const LISP_STATS &stats)
{
    mCpuBar->setValue(int(stats.cpu_use * 10.0));
    mCpuBar->setFormat(QStringLiteral("%1%").arg(stats.cpu_use, 0, 'f', 1));
    mHeapBar->setValue(int(stats.heap_use));
    mMemBar->setValue(int(stats.mem_use));

    // Cells are kept and only their changed texts set: a reply like the last
    // one costs a comparison per row rather than two new cells.
    const auto &globals = stats.number_bindings;
    mBindingTable->setColumnCount(2);
    if (mBindingTable->rowCount() != globals.size()) {
        mBindingTable->setRowCount(int(globals.size()));
    }
    for (int i = 0; i < globals.size(); ++i) {
        const QString value = QString::number(globals.at(i).second, 'f', 6);
        QTableWidgetItem *name = mBindingTable->item(i, 0);
        if (!name) {
            mBindingTable->setItem(i, 0, new QTableWidgetItem(globals.at(i).first));
        } else if (name->text() != globals.at(i).first) {
            name->setText(globals.at(i).first);
        }
        QTableWidgetItem *cell = mBindingTable->item(i, 1);
        if (!cell) {
            cell = new QTableWidgetItem(value);
            cell->setData(Qt::UserRole, globals.at(i).second);
            mBindingTable->setItem(i, 1, cell);
        } else if (cell->text() != value) {
            cell->setText(value);
            cell->setData(Qt::UserRole, globals.at(i).second);
        }
    }

    const qint64 now = mClock();
    QStringList plotted;
    for (int i = 0; i < globals.size(); ++i) {
        QTableWidgetItem *cell = mBindingTable->item(i, 1);
        if (!cell || !cell->isSelected()) {
            continue;
        }
        const QString &name = globals.at(i).first;
        plotted.append(name);
        auto &samples = mBindingHistory[name];
        samples.append(qMakePair(now, globals.at(i).second));
        while (!samples.isEmpty() && samples.first().first < now - kHistoryMs) {
            samples.removeFirst();
        }
    }
    for (auto it = mBindingHistory.begin(); it != mBindingHistory.end();) {
        if (plotted.contains(it.key())) {
            ++it;
        } else {
            it = mBindingHistory.erase(it);
        }
    }

    mBindingPlot->clearGraphs();
    int n = 1;
    for (auto it = mBindingHistory.cbegin(); it != mBindingHistory.cend(); ++it, ++n) {
        QCPGraph *graph = mBindingPlot->addGraph();
        graph->setPen(QPen(Utility::getAppQColor(QStringLiteral("plot_graph%1").arg(n))));
        graph->setName(it.key());
        QVector<double> x;
        QVector<double> y;
        x.reserve(it.value().size());
        y.reserve(it.value().size());
        for (const auto &sample : it.value()) {
            x.append(double(now - sample.first) / 1000.0);
            y.append(sample.second);
        }
        graph->setData(x, y, false);
    }
    if (mAutoscaleButton->isChecked()) {
        mBindingPlot->rescaleAxes();
    }
    mBindingPlot->replotWhenVisible();
}

void PageLisp::on_rescaleButton_clicked()
{
    mBindingPlot->rescaleAxes();
    mBindingPlot->replotWhenVisible();
}
