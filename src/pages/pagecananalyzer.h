#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

class BoardSession;
class ParamTable;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QLineEdit;
class QTableWidget;

// Raw CAN traffic on the connected controller's bus: the frames it reports,
// single frames sent through it, its CAN parameters and a baud-rate switch of
// every node at once.
class PageCanAnalyzer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxRows = 4000;

    explicit PageCanAnalyzer(QWidget *parent = nullptr);
    ~PageCanAnalyzer() override;

    void setKelb(BoardSession *kelb);
    void reloadParams();

    // A frame id as the user types it: decimal, or hexadecimal after "0x";
    // blanks are ignored. None when it is not a 32-bit number.
    static std::optional<quint32> parseId(const QString &text);

private slots:
    void canFrameRx(QByteArray data, uint id, bool isExtended);
    void on_sendButton_clicked();
    void on_clearRxButton_clicked();
    void on_updateCanBaudButton_clicked();

private:
    QPointer<BoardSession> mKelb;
    QComboBox *canBaudBox = nullptr;
    QPushButton *updateCanBaudButton = nullptr;
    ParamTable *paramTable = nullptr;
    QTableWidget *msgTable = nullptr;
    QCheckBox *autoScrollBox = nullptr;
    QComboBox *sendExtBox = nullptr;
    QLineEdit *sendIdEdit = nullptr;
    QSpinBox *sendBoxes[8] = {};
};
