#pragma once

#include <QtCore/QObject>

class BoardSession;
class QPushButton;
class QTimer;
class QWizard;

// Writes the app configuration for the input wizard's pages. Changes made in
// one turn of the event loop give one write, sent once the turn is over, so a
// mapping applied as three values goes out once and whole; a configuration
// that arrives from the board meanwhile cancels it, since a change the model
// reports while reading a reply is the board's own value, not an edit.
class AppConfWriter : public QObject
{
    Q_OBJECT

public:
    AppConfWriter(BoardSession *kelb, QObject *parent);

    // A write at the end of this turn of the event loop.
    void request();
    bool pending() const;

    // Writes the configuration twice, each time waiting up to 2000 ms for the
    // board's acknowledgement. False when the wizard was closed during a
    // wait: the calling page then stops where it is.
    static bool writeTwiceAcked(BoardSession *kelb, QWizard *wizard);
    // " | Write Configuration To Kelb", which writes the configuration as it
    // is.
    static QPushButton *writeButton(BoardSession *kelb, QWidget *parent);
    static bool wizardOpen(const QWizard *wizard);

private:
    BoardSession *mKelb;
    QTimer *mTimer;
};
