#pragma once

#include <QtWidgets/QWidget>

class BoardSession;
class KTextBrowser;

// Heads the realtime and sampled data pages with the section's description
// and the theme's plot-button pictures; built once, when connected.
class PageDataAnalysis : public QWidget
{
    Q_OBJECT

public:
    explicit PageDataAnalysis(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);

private:
    BoardSession *mKelb = nullptr;
    KTextBrowser *mTextEdit;
};
