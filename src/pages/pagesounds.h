#pragma once

#include "audioplayer.h"
#include "toneplayer.h"
#include "vorarirsounds.h"

#include <QtWidgets/QWidget>

class BoardSession;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// Plays a typed tune, chosen parts of a MIDI file or a sound file on the
// motor at a volume given as a current, and lists, plays, stops and fills the
// sounds on a bridge board's card.
class PageSounds : public QWidget
{
    Q_OBJECT

public:
    explicit PageSounds(QWidget *parent = nullptr);

    void setKelb(BoardSession *kelb);

    TonePlayer *tonePlayer() { return &mTone; }
    AudioPlayer *audioPlayer() { return &mAudio; }
    VorarirSounds *cardSounds() { return &mCard; }
    // The tune that a new page offers.
    static QString exampleTune();

public slots:
    void play();
    void browse();
    void updateButtons();
    void loadMidi();
    void showParts();
    void browseAudio();
    void saveToVorarir();

private:
    void applyAudioSettings();
    void switchSource(int index);
    void partChanged(QListWidgetItem *item);
    void showProgress(double atS, double totalS, const QString &summary);
    void audioFinished(int underruns);
    void uploadPrepared();
    void refreshCard();
    void setStatus(const QString &text);

    BoardSession *mKelb = nullptr;
    TonePlayer mTone;
    AudioPlayer mAudio;
    VorarirSounds mCard;
    QString mPendingUpload;
    // Set when the audio player reported an error since its last start: its
    // summary then describes an earlier run, and whatever stands at the
    // staging path is not this export's result.
    bool mAudioFailed = false;

    QFormLayout *mForm;
    QListWidget *mCardFiles;
    QPushButton *mCardSave;
    QPushButton *mCardPlay;
    QLineEdit *mAudioPath;
    QGroupBox *mAudioGroup;
    QComboBox *mAudioRate;
    QDoubleSpinBox *mHighpass;
    QDoubleSpinBox *mCompress;
    QCheckBox *mSmooth;
    QComboBox *mSource;
    QStackedWidget *mStack;
    QPlainTextEdit *mTuneEdit;
    QLineEdit *mMidiPath;

    QString mLoadedMidi;
    QListWidget *mParts;
    QLabel *mPreview;
    QDoubleSpinBox *mCurrent;
    QDoubleSpinBox *mMaxVolts;
    double mOtherCurrent = 10.0;
    double mOtherVolts = 8.5;
    QDoubleSpinBox *mLimit;
    QPushButton *mPlay;
    QPushButton *mStop;
    QProgressBar *mProgress;
    QLabel *mStatus;
};
