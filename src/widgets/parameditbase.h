#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class ConfigParam;
class ConfigParams;
class QBoxLayout;
class QLabel;
class QPushButton;

// The frame every one-parameter editor shares: the bound model and name, the
// read, read-default and help buttons, and the rules for writing an edit.
class ParamEditBase : public QWidget
{
    Q_OBJECT

public:
    explicit ParamEditBase(QWidget *parent = nullptr);

    void setName(const QString &name);
    QString name() const { return mName; }
    ConfigParams *config() const { return mConfig; }

protected:
    // Appends the three buttons to the editor's row.
    void addButtons(QBoxLayout *row);
    // Appends the hidden note that says a typed value was set to a limit.
    void addClampNote(QBoxLayout *row);
    // typed: the number as entered, with its unit; shown: the limit's text
    // as the box now shows it.
    void showClamped(const QString &typed, const QString &shown, bool above);
    void hideClampNote();
    // Stores the model and shows the read buttons as the parameter allows;
    // the parameter, or null when the model lacks it.
    ConfigParam *bindModel(ConfigParams *config);
    // Whether a change notification is this editor's own write or names
    // another parameter, and so must not touch the controls.
    bool ignores(QObject *src, const QString &name) const;
    // Lifts a pending single-parameter read of another parameter so the edit
    // is not dropped; false when no model is bound.
    bool prepareWrite();

    ConfigParams *mConfig = nullptr;
    QString mName;

private slots:
    void on_readButton_clicked();
    void on_readDefaultButton_clicked();
    void on_helpButton_clicked();

private:
    QPushButton *mReadButton;
    QPushButton *mReadDefaultButton;
    QPushButton *mHelpButton;
    QLabel *mClampNote = nullptr;
};
