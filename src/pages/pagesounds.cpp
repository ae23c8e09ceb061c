/*
 * Builds the page around two players, mTone for typed tunes and MIDI files and mAudio for sound
 * files, and around mCard for the board's card. The index of the source box decides which input
 * pane and rows show and which player starts; settings are copied from the widgets into that
 * player just before a start. Saving to the card takes two steps: saveToVorarir records a pending
 * path and starts an export, and uploadPrepared uploads the result once mAudio reports finished.
 * mAudioFailed and mPendingUpload carry the state between those steps, and updateButtons works out
 * the enabled buttons from the current state.
 */
#include "pagesounds.h"

#include "askuser.h"
#include "boardsession.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// Makes a named spin box with its limits, step, precision, start value and unit.
QDoubleSpinBox *soundsBox(QWidget *parent, const char *name, double min, double max, double step, int decimals,
                          double value, const QString &suffix)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range has to be set before the value. A new QDoubleSpinBox spans 0 to 99.99, so the bass
    // cut's start value of 120 would be cut down to 99.99 if the value came first.
    box->setRange(min, max);
    box->setSingleStep(step);
    // The precision also comes before the value, because setValue rounds to the decimals in force
    // at that moment.
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

QPushButton *soundsButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The one source of this text. updateButtons compares the status line with it to tell its own
// notice from other messages, so both uses must go through this function.
QString soundsNotice()
{
    return PageSounds::tr("Connect to a motor controller to play.");
}

} // namespace

// In RTTTL the header gives the defaults, so d5 is a quarter note: 0.6 s at 100 beats a minute,
// while 16d5 lasts 0.15 s. The two literals are joined without a separator, so the comma that ends
// the first one is needed.
QString PageSounds::exampleTune()
{
    return QStringLiteral("Lordofth:d=4,o=6,b=100:d5,16d5,16d5,c5,16c5,16c5,2d5,8e5,8f5,4g5.,8a5,8g5,4f5,4e5,2d5.,"
                          "4p,16a5,8c6,4d6,8c6,16a5,4g5.,16f5,16e5,4f5,4g5,2a5.,8p,16g5,16f5,4e5,16d5,16c5,2d5.");
}

// Creates the widgets from top to bottom, then makes the connections, and calls updateButtons last
// because it reads widgets from all over the page.
PageSounds::PageSounds(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);

    auto *help = new QLabel(
        tr("Play a tune or a sound file on the motor. The volume is a current: each sound gets the voltage that "
           "drives it through this motor, from its measured resistance and inductance, so a motor that was never "
           "measured won't play. The sound is added to the drive voltage, so it also plays while the motor turns, "
           "and a script loaded on the controller keeps running."),
        this);
    help->setWordWrap(true);
    column->addWidget(help);

    auto *form = new QFormLayout;
    mForm = form;
    mSource = new QComboBox(this);
    mSource->setObjectName(QStringLiteral("soundsSourceBox"));
    // The positions are used as numbers elsewhere: 0 is the tune, 1 the MIDI file, 2 the sound
    // file. switchSource, play, showParts and updateButtons depend on this order.
    mSource->addItems({tr("RTTTL or PTTTL tune"), tr("MIDI file"), tr("Sound file (WAV, MP3)")});
    form->addRow(tr("Play"), mSource);

    // The panes are added in the same order as the entries of mSource, since switchSource hands
    // the box's index straight to the stack.
    mStack = new QStackedWidget(this);
    mStack->setMaximumHeight(90);
    mTuneEdit = new QPlainTextEdit(mStack);
    mTuneEdit->setObjectName(QStringLiteral("soundsRtttlEdit"));
    mTuneEdit->setMaximumHeight(90);
    mTuneEdit->setPlaceholderText(QStringLiteral("name:d=4,o=5,b=120:c,d,e,f,g"));
    mTuneEdit->setPlainText(exampleTune());
    mStack->addWidget(mTuneEdit);

    auto *midiRow = new QWidget(mStack);
    auto *midiLayout = new QHBoxLayout(midiRow);
    midiLayout->setContentsMargins(0, 0, 0, 0);
    mMidiPath = new QLineEdit(midiRow);
    mMidiPath->setObjectName(QStringLiteral("soundsMidiPathEdit"));
    mMidiPath->setPlaceholderText(tr("A .mid file"));
    QPushButton *midiBrowse = soundsButton(midiRow, "soundsBrowseButton", tr("Browse..."));
    midiLayout->addWidget(mMidiPath);
    midiLayout->addWidget(midiBrowse);
    mStack->addWidget(midiRow);

    auto *audioRow = new QWidget(mStack);
    auto *audioLayout = new QHBoxLayout(audioRow);
    audioLayout->setContentsMargins(0, 0, 0, 0);
    mAudioPath = new QLineEdit(audioRow);
    mAudioPath->setObjectName(QStringLiteral("soundsAudioPathEdit"));
    mAudioPath->setPlaceholderText(tr("A .wav or .mp3 file"));
    QPushButton *audioBrowse = soundsButton(audioRow, "soundsAudioBrowseButton", tr("Browse..."));
    audioLayout->addWidget(mAudioPath);
    audioLayout->addWidget(audioBrowse);
    mStack->addWidget(audioRow);
    form->addRow(mStack);

    mAudioGroup = new QGroupBox(tr("Sound file"), this);
    auto *audioForm = new QFormLayout(mAudioGroup);
    mAudioRate = new QComboBox(mAudioGroup);
    mAudioRate->setObjectName(QStringLiteral("soundsAudioRateBox"));
    for (int hz : {8000, 12000, 16000}) {
        // The label shows kHz, but the item's data keeps the rate in Hz, which applyAudioSettings
        // reads back: "12 kHz" carries 12000.
        mAudioRate->addItem(tr("%1 kHz").arg(hz / 1000), hz);
    }
    // Index 1 is the 12000 entry.
    mAudioRate->setCurrentIndex(1);
    mAudioRate->setToolTip(tr("Higher sounds better and needs a link that keeps up. Through an Vorarir, 12 kHz did "
                              "and 16 kHz did not, with its logger idle."));
    audioForm->addRow(tr("Sample rate"), mAudioRate);
    mHighpass = soundsBox(mAudioGroup, "soundsAudioHighpassBox", 50, 1000, 10, 0, 120, QStringLiteral(" Hz"));
    mHighpass->setToolTip(tr("Bass below this is taken out. A motor plays it badly, and its impedance is low there, "
                             "so bass costs current for little sound."));
    audioForm->addRow(tr("Bass cut"), mHighpass);
    mCompress = soundsBox(mAudioGroup, "soundsAudioCompressBox", 0, 6, 0.5, 1, 0, QString());
    // A spin box shows its special text at its minimum, so a value of 0 reads "Off" here. The play
    // limit below uses the same trick: 0 reads "Whole tune".
    mCompress->setSpecialValueText(tr("Off"));
    mCompress->setToolTip(tr("Lifts the quiet parts: helps speech, can make music pump."));
    audioForm->addRow(tr("Compression"), mCompress);
    mSmooth = new QCheckBox(tr("Interpolate between samples"), mAudioGroup);
    mSmooth->setObjectName(QStringLiteral("soundsAudioSmoothBox"));
    mSmooth->setChecked(true);
    mSmooth->setToolTip(tr("The firmware ramps from one sample to the next instead of holding each, which can sound "
                           "less grainy."));
    audioForm->addRow(mSmooth);
    // The page starts on the tune source, so the sound file settings stay hidden until
    // switchSource shows them.
    mAudioGroup->hide();
    form->addRow(mAudioGroup);

    mParts = new QListWidget(this);
    mParts->setObjectName(QStringLiteral("soundsPartsList"));
    mParts->setToolTip(tr("Fewer parts share the current between fewer voices, so each is louder, and fewer notes "
                          "are left out."));
    form->addRow(tr("Parts"), mParts);
    mPreview = new QLabel(this);
    mPreview->setObjectName(QStringLiteral("soundsPreview"));
    mPreview->setWordWrap(true);
    form->addRow(mPreview);
    // Both rows stay hidden until showParts finds a MIDI source with at least one part.
    form->setRowVisible(mParts, false);
    form->setRowVisible(mPreview, false);

    // The start values of 5 A and 5 V belong to the tune and MIDI sources. The pair for sound
    // files waits in mOtherCurrent and mOtherVolts until switchSource swaps them in.
    mCurrent = soundsBox(this, "soundsCurrentBox", 0.5, 30, 0.5, 2, 5, QStringLiteral(" A"));
    mCurrent->setToolTip(tr("For the whole sound: a chord shares it between its notes."));
    form->addRow(tr("Volume"), mCurrent);
    mMaxVolts = soundsBox(this, "soundsMaxVoltsBox", 0.5, 24, 1, 2, 5, QStringLiteral(" V"));
    mMaxVolts->setToolTip(tr("No note gets more than this voltage, so high notes on a motor with much inductance "
                             "come out quieter."));
    form->addRow(tr("Voltage ceiling"), mMaxVolts);
    mLimit = soundsBox(this, "soundsLimitBox", 0, 3600, 1, 2, 0, QStringLiteral(" s"));
    mLimit->setSpecialValueText(tr("Whole tune"));
    form->addRow(tr("Play only the first"), mLimit);
    column->addLayout(form);

    auto *playRow = new QHBoxLayout;
    mPlay = soundsButton(this, "soundsPlayButton", tr("Play"));
    mStop = soundsButton(this, "soundsStopButton", tr("Stop"));
    playRow->addWidget(mPlay);
    playRow->addWidget(mStop);
    column->addLayout(playRow);

    mProgress = new QProgressBar(this);
    mProgress->setObjectName(QStringLiteral("soundsProgress"));
    // The bar counts in thousandths of the playing time; showProgress scales to this range.
    mProgress->setRange(0, 1000);
    mProgress->setValue(0);
    column->addWidget(mProgress);
    mStatus = new QLabel(this);
    mStatus->setObjectName(QStringLiteral("soundsStatus"));
    mStatus->setWordWrap(true);
    column->addWidget(mStatus);

    auto *card = new QGroupBox(tr("On the Vorarir"), this);
    auto *cardColumn = new QVBoxLayout(card);
    auto *cardHelp = new QLabel(tr("Tunes and sound files on the Vorarir's SD card, played by the Tone Sequencer "
                                   "package there. Once started they need nothing from this computer."),
                                card);
    cardHelp->setWordWrap(true);
    cardColumn->addWidget(cardHelp);
    mCardFiles = new QListWidget(card);
    mCardFiles->setObjectName(QStringLiteral("soundsVorarirFiles"));
    mCardFiles->setMaximumHeight(140);
    cardColumn->addWidget(mCardFiles);
    auto *cardRow = new QHBoxLayout;
    QPushButton *cardRefresh = soundsButton(card, "soundsVorarirRefresh", tr("Refresh"));
    mCardPlay = soundsButton(card, "soundsVorarirPlay", tr("Play"));
    QPushButton *cardStop = soundsButton(card, "soundsVorarirStop", tr("Stop"));
    mCardSave = soundsButton(card, "soundsVorarirSave", tr("Save sound file"));
    mCardSave->setToolTip(tr("The chosen sound file, prepared for this motor at these settings, copied to the "
                             "card's sounds/ folder."));
    for (QPushButton *b : {cardRefresh, mCardPlay, cardStop, mCardSave}) {
        cardRow->addWidget(b);
    }
    cardColumn->addLayout(cardRow);
    column->addWidget(card);
    column->addStretch(1);

    // The order matters where two connections share a signal.
    connect(mSource, &QComboBox::currentIndexChanged, this, &PageSounds::switchSource);
    connect(audioBrowse, &QPushButton::clicked, this, &PageSounds::browseAudio);
    // editingFinished comes with Enter and with loss of focus, so it can arrive for an unchanged
    // path; loadMidi returns early in that case.
    connect(mMidiPath, &QLineEdit::editingFinished, this, &PageSounds::loadMidi);
    connect(mParts, &QListWidget::itemChanged, this, &PageSounds::partChanged);
    // A change of volume goes to the tone player at once, and the preview is fetched again
    // afterwards so that it is asked for with the new current. The swap in switchSource also ends
    // up here, because setValue emits valueChanged.
    connect(mCurrent, &QDoubleSpinBox::valueChanged, this, [this](double a) {
        mTone.setCurrentA(a);
        mPreview->setText(mTone.midiPreview());
    });
    connect(midiBrowse, &QPushButton::clicked, this, &PageSounds::browse);
    connect(mPlay, &QPushButton::clicked, this, &PageSounds::play);
    // One button serves both players. Stop is enabled whenever the board is connected, so the tone
    // player may be told to stop while nothing plays.
    connect(mStop, &QPushButton::clicked, this, [this] {
        if (mAudio.playing()) {
            mAudio.stop();
        } else {
            mTone.stop();
        }
    });
    connect(&mAudio, &AudioPlayer::playingChanged, this, &PageSounds::updateButtons);
    // The flag outlives the message: audioFinished reads it to keep this text on screen, and
    // uploadPrepared reads it to skip the upload.
    connect(&mAudio, &AudioPlayer::error, this, [this](const QString &message) {
        mAudioFailed = true;
        setStatus(message);
    });
    connect(&mAudio, &AudioPlayer::progress, this,
            [this](double atS, double totalS) { showProgress(atS, totalS, mAudio.summary()); });
    // This connection must stay ahead of the one to uploadPrepared on the same signal. Qt calls
    // slots in the order they were connected, and uploadPrepared clears mAudioFailed, which
    // audioFinished still has to read.
    connect(&mAudio, &AudioPlayer::finished, this, &PageSounds::audioFinished);
    connect(cardRefresh, &QPushButton::clicked, this, &PageSounds::refreshCard);
    connect(mCardPlay, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = mCardFiles->currentItem()) {
            mCard.play(item->text());
        }
    });
    connect(mCardFiles, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { mCard.play(item->text()); });
    connect(mCardFiles, &QListWidget::currentRowChanged, this, &PageSounds::updateButtons);
    connect(cardStop, &QPushButton::clicked, &mCard, &VorarirSounds::stop);
    connect(mCardSave, &QPushButton::clicked, this, &PageSounds::saveToVorarir);
    connect(&mCard, &VorarirSounds::error, this, &PageSounds::setStatus);
    connect(&mCard, &VorarirSounds::status, this, &PageSounds::setStatus);
    // Every end of the audio player's work arrives here, playback as well as export;
    // uploadPrepared tells them apart by the pending path.
    connect(&mAudio, &AudioPlayer::finished, this, &PageSounds::uploadPrepared);
    connect(mSource, &QComboBox::currentIndexChanged, this, &PageSounds::updateButtons);
    connect(mAudioPath, &QLineEdit::textChanged, this, &PageSounds::updateButtons);
    connect(&mTone, &TonePlayer::playingChanged, this, &PageSounds::updateButtons);
    connect(&mTone, &TonePlayer::error, this, &PageSounds::setStatus);
    connect(&mTone, &TonePlayer::progress, this,
            [this](double atS, double totalS) { showProgress(atS, totalS, mTone.summary()); });
    connect(&mTone, &TonePlayer::finished, this, [this] { mProgress->setValue(0); });

    updateButtons();
}

// Passes the session on to both players and the card, then follows its connection state. A null
// session is accepted by the page itself: updateButtons then treats it as not connected.
void PageSounds::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    mTone.setKelb(kelb);
    mAudio.setKelb(kelb);
    mCard.setKelb(kelb);
    if (kelb) {
        connect(kelb, &BoardSession::portConnectedChanged, this, &PageSounds::updateButtons);
    }
    updateButtons();
}

void PageSounds::setStatus(const QString &text)
{
    mStatus->setText(text);
}

// Shows the pane for the chosen source and exchanges the volume settings when the choice crosses
// between sound files and the other two sources.
void PageSounds::switchSource(int index)
{
    // The stack still holds the previous index here, so this must run before setCurrentIndex.
    // Going from 0 to 2 swaps: the boxes change from 5 A and 5 V to 10 A and 8.5 V, and the old
    // pair is stored for the way back. Going from 0 to 1 gives false on both sides and leaves the
    // values alone.
    if ((index == 2) != (mStack->currentIndex() == 2)) {
        const double current = mCurrent->value();
        const double volts = mMaxVolts->value();
        mCurrent->setValue(mOtherCurrent);
        mMaxVolts->setValue(mOtherVolts);
        mOtherCurrent = current;
        mOtherVolts = volts;
    }
    mStack->setCurrentIndex(index);
    mAudioGroup->setVisible(index == 2);
    showParts();
}

// Copies the whole set of sound file settings into the audio player. Playback and export both call
// it first, so a saved file is prepared with the same settings as one played from here.
void PageSounds::applyAudioSettings()
{
    mAudio.setCurrentA(mCurrent->value());
    mAudio.setMaxVolts(mMaxVolts->value());
    mAudio.setLimitSeconds(mLimit->value());
    mAudio.setRate(mAudioRate->currentData().toInt());
    mAudio.setHighpassHz(mHighpass->value());
    mAudio.setCompress(mCompress->value());
    mAudio.setSmooth(mSmooth->isChecked());
}

void PageSounds::play()
{
    mTone.setCurrentA(mCurrent->value());
    mTone.setMaxVolts(mMaxVolts->value());
    mTone.setLimitSeconds(mLimit->value());
    // Set before the start, so that an error reported during the start replaces this text and not
    // the other way round.
    setStatus(tr("Reading the motor's configuration..."));

    switch (mSource->currentIndex()) {
    case 2:
        // Cleared before playFile, because an error raised inside that call has to survive it.
        mAudioFailed = false;
        applyAudioSettings();
        mAudio.playFile(mAudioPath->text());
        break;
    case 0: {
        // simplified turns line breaks and tabs into single spaces and the next line removes
        // those, so a tune typed over several lines becomes one string: "d=4, o=5" becomes
        // "d=4,o=5".
        QString tune = mTuneEdit->toPlainText().simplified();
        tune.remove(QLatin1Char(' '));
        mTone.playRtttl(tune);
        break;
    }
    default:
        // The path may have been changed without being loaded. After a failed load mLoadedMidi is
        // empty and differs from the path, so the second comparison keeps playMidi from starting.
        if (mMidiPath->text() != mLoadedMidi) {
            loadMidi();
        }
        if (mMidiPath->text() == mLoadedMidi) {
            mTone.playMidi();
        }
        break;
    }
}

void PageSounds::browse()
{
    const QString path
        = AskUser::current()->openFile(this, tr("MIDI file"), QString(), tr("MIDI files (*.mid *.midi)"));
    if (!path.isEmpty()) {
        mMidiPath->setText(path);
        loadMidi();
    }
}

void PageSounds::browseAudio()
{
    const QString path
        = AskUser::current()->openFile(this, tr("Sound file"), QString(), tr("Sound files (*.wav *.mp3)"));
    if (!path.isEmpty()) {
        mAudioPath->setText(path);
    }
}

// Loads the file named in the path field and rebuilds the list of parts. An empty path or the one
// already loaded returns at once, which also keeps the user's ticks.
void PageSounds::loadMidi()
{
    const QString path = mMidiPath->text();
    if (path.isEmpty() || path == mLoadedMidi) {
        return;
    }
    // Forgotten before the attempt, so a file that fails to load can be tried again under the same
    // path.
    mLoadedMidi.clear();
    if (mTone.loadMidiFile(path)) {
        mLoadedMidi = path;
        setStatus(QString());
    }
    // Filling the list emits itemChanged for the flags and ticks, and partChanged would send each
    // of them back to the player as if the user had clicked.
    const bool wasBlocked = mParts->blockSignals(true);
    mParts->clear();
    // Rows are added in the order of midiParts, because partChanged uses the row number as the
    // part's number.
    for (const QVariant &v : mTone.midiParts()) {
        const QVariantMap part = v.toMap();
        auto *item = new QListWidgetItem(part.value(QStringLiteral("label")).toString() + QStringLiteral("  (")
                                             + part.value(QStringLiteral("detail")).toString() + QLatin1Char(')'),
                                         mParts);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(part.value(QStringLiteral("enabled")).toBool() ? Qt::Checked : Qt::Unchecked);
    }
    mPreview->setText(mTone.midiPreview());
    showParts();
    // Restores the earlier state instead of simply unblocking, in case the signals were blocked
    // before the call.
    mParts->blockSignals(wasBlocked);
}

void PageSounds::showParts()
{
    const bool shown = mSource->currentIndex() == 1 && mParts->count() > 0;
    // The whole row, so the "Parts" label goes with its list.
    mForm->setRowVisible(mParts, shown);
    mForm->setRowVisible(mPreview, shown);
    if (shown) {
        // The list grows to at most eight rows and scrolls beyond that. With 12 parts, rows 20
        // pixels high and a frame of 1, the height is 8 * 20 + 2 = 162. The check for a nonempty
        // list matters, since sizeHintForRow(0) gives -1 without a row.
        const int rows = std::min(mParts->count(), 8);
        mParts->setFixedHeight(rows * mParts->sizeHintForRow(0) + 2 * mParts->frameWidth());
    }
}

void PageSounds::partChanged(QListWidgetItem *item)
{
    mTone.setMidiPartEnabled(mParts->row(item), item->checkState() == Qt::Checked);
    mPreview->setText(mTone.midiPreview());
}

void PageSounds::showProgress(double atS, double totalS, const QString &summary)
{
    // At 30 s of 120 s the bar stands at 250 of 1000. A total of 0 shows an empty bar and avoids
    // the division.
    mProgress->setValue(totalS > 0 ? int(atS * 1000.0 / totalS) : 0);
    setStatus(summary);
}

// Ends a run in the display: resets the bar and shows the summary, with the number of gaps if
// there were some. It leaves mAudioFailed set for uploadPrepared, which runs next.
void PageSounds::audioFinished(int underruns)
{
    mProgress->setValue(0);
    // A failure keeps its error in view: the summary would describe an
    // earlier playback.
    if (mAudioFailed) {
        return;
    }
    QString text = mAudio.summary();
    if (underruns > 0) {
        text += tr(" -- %1 gap(s): the link did not keep up").arg(underruns);
    }
    setStatus(text);
}

// Second half of saveToVorarir. It uses up the failure flag, and does nothing more when no path is
// pending, which is the case after plain playback.
void PageSounds::uploadPrepared()
{
    const bool failed = mAudioFailed;
    mAudioFailed = false;
    if (mPendingUpload.isEmpty()) {
        return;
    }
    const QString path = mPendingUpload;
    // Cleared whether or not the upload works, so one export leads to at most one upload, and the
    // save button can be enabled again by updateButtons.
    mPendingUpload.clear();
    // Whatever stands at the staging path after a failed export is an older
    // clip or nothing: it is not what the user asked to save.
    if (!failed && mCard.upload(path)) {
        mCardFiles->clear();
        mCardFiles->addItems(mCard.list());
    }
    updateButtons();
}

void PageSounds::refreshCard()
{
    mCardFiles->clear();
    mCardFiles->addItems(mCard.list());
    updateButtons();
}

// Starts an export to the staging path; the upload follows in uploadPrepared.
void PageSounds::saveToVorarir()
{
    if (mAudioPath->text().isEmpty()) {
        return;
    }
    applyAudioSettings();
    // The path is recorded before exportFile runs, so that a finished signal sent from within that
    // call already finds it.
    mPendingUpload = mCard.stagingPath(mAudioPath->text());
    mAudioFailed = false;
    setStatus(tr("Preparing the sound file..."));
    if (!mAudio.exportFile(mAudioPath->text(), mPendingUpload)) {
        // An export that did not start must leave nothing pending: the end of a later playback
        // would otherwise upload this path, and the save button would stay disabled.
        mPendingUpload.clear();
        mAudioFailed = false;
    }
    updateButtons();
}

// Recomputes every button from the current state, so it can be called at any time and as often as
// needed.
void PageSounds::updateButtons()
{
    const bool connected = mKelb && mKelb->isPortConnected();
    mPlay->setEnabled(connected && !mTone.playing() && !mAudio.playing());
    mStop->setEnabled(connected);
    mCardPlay->setEnabled(connected && mCardFiles->currentItem() != nullptr);
    // A pending upload blocks another save, which would overwrite mPendingUpload before the first
    // export is done.
    mCardSave->setEnabled(connected && mSource->currentIndex() == 2 && !mAudioPath->text().isEmpty()
                          && !mAudio.playing() && mPendingUpload.isEmpty());
    // The notice only fills an empty status line and only the notice itself is removed on
    // connecting, so an error or summary stays readable through both changes.
    if (connected && mStatus->text() == soundsNotice()) {
        mStatus->clear();
    } else if (!connected && mStatus->text().isEmpty()) {
        mStatus->setText(soundsNotice());
    }
}
