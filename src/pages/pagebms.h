/*
 * Declares a page that receives battery records and motor values through public slots and gives
 * read access to its plots, table and buttons. The setup methods rebuild the bar lists that
 * bmsValuesRx then fills.
 */
#pragma once

#include "datatypes.h"

#include <QtWidgets/QWidget>

class BattTempPlot;
class DeferredPlot;
class BoardSession;
class QCPBars;
class QPushButton;
class QTableWidget;

// What a battery-management board reports: cell voltages and temperatures as
// bars, the board picture with its temperatures, a table of pack values, and
// the board's counter, balancing and charging commands.
class PageBms : public QWidget
{
    Q_OBJECT

public:
    explicit PageBms(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);

    DeferredPlot *plotCells() const { return mPlotCells; }
    DeferredPlot *plotTemp() const { return mPlotTemp; }
    BattTempPlot *tempPlot() const { return mTempPlot; }
    QTableWidget *valTable() const { return mValTable; }
    // The bars behind these pointers are deleted when a record with another number of cells or
    // sensors arrives, so callers should not keep them across records.
    const QList<QCPBars *> &cellBars() const { return mCellBars; }
    const QList<QCPBars *> &tempBars() const { return mTempBars; }
    QPushButton *button(const QString &objectName) const;

public slots:
    // This slot may run without a session, in which case the board picture is unloaded.
    void bmsValuesRx(BMS_VALUES val);
    void valuesReceived(MC_VALUES values, unsigned int mask);

private slots:
    void on_resetAhButton_clicked();
    void on_resetWhButton_clicked();
    void on_balOnButton_clicked();
    void on_balOffButton_clicked();
    void on_zeroCurrentButton_clicked();
    void on_chgEnButton_clicked();
    void on_chgDisButton_clicked();

private:
    void setupCellPlot(int cells);
    void setupTempPlot(int sensors);
    void setRow(int row, const QString &text);

    BoardSession *mKelb = nullptr;
    DeferredPlot *mPlotCells;
    DeferredPlot *mPlotTemp;
    BattTempPlot *mTempPlot;
    QTableWidget *mValTable;
    // Filled once by the constructor; the widgets themselves belong to their Qt parent.
    QList<QPushButton *> mButtons;
    QList<QCPBars *> mCellBars;
    QList<QCPBars *> mTempBars;
};
