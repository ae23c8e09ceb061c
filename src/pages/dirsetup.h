#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class BoardSession;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

// One row per motor controller (the connected one and each on its CAN bus)
// to try the motor's direction briefly forwards or backwards and to store
// whether it is inverted.
class DirSetup : public QWidget
{
    Q_OBJECT

public:
    explicit DirSetup(QWidget *parent = nullptr);
    ~DirSetup() override;

    void setKelb(BoardSession *kelb);
    BoardSession *kelb() const { return mKelb; }

    void scanBoards(bool scanCan);
    QWidget *createBoardRow(const QString &name, int canId);

    // Whether a direction test is spinning a motor now.
    bool isTesting() const { return mTesting; }

public slots:
    // Ends a running direction test at its next tick, with the motor released.
    void stopTest();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_refreshButton_clicked();

private:
    void runAction(const std::function<void()> &action);
    void testDirection(int canId, double duty);

    BoardSession *mKelb = nullptr;
    QProgressBar *mProgressBar;
    QPushButton *mRefreshButton;
    QPushButton *mStopButton;
    QScrollArea *mKelbArea;
    QWidget *mList = nullptr;
    bool mBusy = false;
    bool mTesting = false;
    bool mStopRequested = false;
};
