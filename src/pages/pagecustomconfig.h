#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class QTabWidget;

// One of the configurations a board describes itself, chosen by index: a tab
// per subgroup, rebuilt whenever the board's custom configurations are
// loaded, with read, write and XML file buttons.
class PageCustomConfig : public QWidget
{
    Q_OBJECT

public:
    explicit PageCustomConfig(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);
    void setConfigIndex(int index);
    int configIndex() const { return mIndex; }

private slots:
    void customConfigLoadDone();
    void on_readButton_clicked();
    void on_readDefaultButton_clicked();
    void on_writeButton_clicked();
    void on_saveXmlButton_clicked();
    void on_loadXmlButton_clicked();

private:
    BoardSession *mKelb = nullptr;
    int mIndex = 0;
    QTabWidget *mTabWidget;
};
