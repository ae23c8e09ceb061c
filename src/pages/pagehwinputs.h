#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <array>

class BoardSession;
class DisplayPercentage;
class HwInputs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The recorded range of a throttle input as one line of text.
QString formatRecorded(const QVariantMap &rec, const QString &unit, int decimals);

// What the connected controller reads on its throttle, PPM and safety inputs,
// its halls and encoder, and what the Brelon IO nodes on its bus report; a
// thin view over one readings model that reads only while the page is shown.
class PageHwInputs : public QWidget
{
    Q_OBJECT

public:
    explicit PageHwInputs(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    HwInputs *inputs() const { return mInputs; }

    // Rewrites every reading widget from the model's maps.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent);
    void showApplyResult(const QString &what, const QString &error);
    void setNodeCell(int row, int column, const QString &text, bool warn);
    void onHallReadToggled(bool on);
    void onFindNodes();
    void refreshThrottle();
    void refreshRest();

    HwInputs *mInputs;
    QLabel *mAdcApp;
    QLabel *mAdc1Value;
    DisplayPercentage *mAdc1Bar;
    QLabel *mAdc1Conf;
    QLabel *mAdc1Rec;
    QLabel *mAdc2Value;
    DisplayPercentage *mAdc2Bar;
    QLabel *mAdc2Conf;
    QLabel *mAdc2Rec;
    QLabel *mAdcNote;
    QLabel *mGuardLabel;
    QLabel *mApplyResult;
    QLabel *mPpmValue;
    DisplayPercentage *mPpmBar;
    QLabel *mPpmConf;
    QLabel *mPpmRec;
    QLabel *mPpmNote;
    QLabel *mKillLabel;
    QLabel *mStatusLabel;
    QCheckBox *mHallReadBox;
    std::array<QLabel *, 3> mHallLeds{};
    // What the lamps and the node table show now: a style sheet is parsed
    // again on every set, and most refreshes change neither.
    std::array<QString, 3> mHallLedStyles;
    QVariantList mShownNodes;
    bool mNodesShown = false;
    QLabel *mHallState;
    QLabel *mHallSeq;
    QLabel *mHallVerdict;
    QCheckBox *mEncoderReadBox;
    QLabel *mEncoderLabel;
    QLineEdit *mNodeIdsEdit;
    QPushButton *mFindNodesButton;
    QTableWidget *mNodeTable;
    QLabel *mNodeStatus;
};
