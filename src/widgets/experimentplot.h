/*
 * Declares a widget that keeps its plotted data in one list of graphs, beside the controls that
 * set how they are shown. Points, new graphs and graph numbers come in through separate private
 * slots; a point carries no graph number, as that arrives by itself in plotSetGraphReceived().
 * Other code reads the records and reaches the controls through the public accessors.
 */
#pragma once

#include "experimentgraph.h"

#include <QtWidgets/QWidget>

#include <functional>

class DeferredPlot;
class BoardSession;
class QDoubleSpinBox;
class QSpinBox;
class QPushButton;
class QTimer;
class QToolButton;

// A plot that a controller's program or a script in the tool draws into,
// graph by graph and point by point, redrawn at most every 20 ms; with
// display toggles, a history limit, and XML, CSV, PNG and PDF files.
class ExperimentPlot : public QWidget
{
    Q_OBJECT

public:
    // Graph numbers are signed bytes on the wire; anything outside 0 to 127
    // selects no record.
    static constexpr int kMaxGraphs = 128;

    explicit ExperimentPlot(QWidget *parent = nullptr);
    ~ExperimentPlot() override;

    void setKelb(BoardSession *kelb);

    static QPixmap layeredIcon(const QString &background, const QString &foreground, const QString &text);
    static void setLayeredIcon(QToolButton *button, const QString &path, const QString &text);

    // This is the live list, not a snapshot: take a copy before keeping elements or iterators
    // across changes to the graphs.
    const QList<ExperimentGraph> &graphs() const { return mGraphs; }
    int graphNow() const { return mGraphNow; }
    DeferredPlot *plot() const { return mPlot; }
    QSpinBox *historyBox() const { return mHistoryBox; }
    // Gives a null pointer for an index without a button, so check the result before use.
    QToolButton *graphButton(int index) const { return mGraphButtons.value(index); }
    QToolButton *showLineButton() const { return mShowLineButton; }
    QToolButton *scatterButton() const { return mScatterButton; }
    QToolButton *autoScaleButton() const { return mAutoScaleButton; }
    QToolButton *hZoomButton() const { return mHZoomButton; }
    QToolButton *vZoomButton() const { return mVZoomButton; }
    QSpinBox *widthBox() const { return mWBox; }
    QSpinBox *heightBox() const { return mHBox; }
    QDoubleSpinBox *scaleBox() const { return mScaleBox; }

private slots:
    // These names fit the pattern that Qt's connectSlotsByName() looks for, so renaming one can
    // lose a connection without a compile error.
    void on_experimentLoadXmlButton_clicked();
    void on_experimentSaveXmlButton_clicked();
    void on_experimentSavePngButton_clicked();
    void on_experimentSavePdfButton_clicked();
    void on_experimentClearDataButton_clicked();
    void on_experimentSaveCsvButton_clicked();
    void plotInitReceived(QString xLabel, QString yLabel);
    void plotDataReceived(double x, double y);
    void plotAddGraphReceived(QString name);
    void plotSetGraphReceived(int graph);

private:
    void timerSlot();
    void applyZoom();
    QString askSave(const QString &caption, const QString &filter, const QString &extension);
    void showError(const QString &title, const QString &text);
    bool writeFile(const QString &path, const QByteArray &data, const QString &title);

    QList<ExperimentGraph> mGraphs;
    // Starts at 0 while mGraphs is still empty, so it may name no record; check it against the
    // list size before indexing.
    int mGraphNow = 0;
    bool mGraphsChanged = false;
    // Defaults to null, so code using it must allow for having no session.
    BoardSession *mKelb = nullptr;
    // Unlike mKelb, the widget and timer pointers have no default; the constructor must set them
    // before a slot or accessor uses them.
    QTimer *mTimer;

    DeferredPlot *mPlot;
    QSpinBox *mHistoryBox;
    QList<QToolButton *> mGraphButtons;
    QToolButton *mClearDataButton;
    QToolButton *mShowLineButton;
    QToolButton *mScatterButton;
    QToolButton *mAutoScaleButton;
    QToolButton *mHZoomButton;
    QToolButton *mVZoomButton;
    QSpinBox *mWBox;
    QSpinBox *mHBox;
    QDoubleSpinBox *mScaleBox;
};
