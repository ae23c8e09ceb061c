#pragma once

#include <QtWidgets/QWizardPage>

class BoardSession;
class KTextBrowser;
class QCheckBox;

// A text the user must read to its end and accept before going on: the
// accept box is enabled only while the text is scrolled to its very end, and
// any move away from the end takes the acceptance back.
class StartupAcceptPage : public QWizardPage
{
    Q_OBJECT

public:
    StartupAcceptPage(BoardSession *kelb, const QString &key, const QString &field, int next,
                      QWidget *parent = nullptr);

    int nextId() const override { return mNext; }
    KTextBrowser *browser() const { return mBrowser; }
    QCheckBox *acceptBox() const { return mAcceptBox; }

private slots:
    void scrollValueChanged(int value);
    void scrollRangeChanged();

private:
    KTextBrowser *mBrowser;
    QCheckBox *mAcceptBox;
    int mNext;
};
