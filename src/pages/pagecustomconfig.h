#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class KelbInterface;
class QTabWidget;

// One of the configurations a board describes itself, chosen by index: a tab
// per subgroup, rebuilt whenever the board's custom configurations are
// loaded, with read, write and XML file buttons.
class PageCustomConfig : public QWidget
{
    Q_OBJECT

public:
    // Asks for a file name: parent, caption, folder, filter. Replaceable so
    // that tests answer instead of a modal dialog.
    using FileAsker = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

    explicit PageCustomConfig(QWidget *parent = nullptr);

    void setKelb(KelbInterface *kelb);
    void setConfigIndex(int index);
    int configIndex() const { return mIndex; }

    // Empty askers put the real file dialogs back.
    static void setFileAskers(FileAsker save, FileAsker open);

private slots:
    void customConfigLoadDone();
    void on_readButton_clicked();
    void on_readDefaultButton_clicked();
    void on_writeButton_clicked();
    void on_saveXmlButton_clicked();
    void on_loadXmlButton_clicked();

private:
    KelbInterface *mKelb = nullptr;
    int mIndex = 0;
    QTabWidget *mTabWidget;
};
