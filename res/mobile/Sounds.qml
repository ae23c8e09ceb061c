import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.toneplayer 1.0
import Holmer.kelb.audioplayer 1.0
import Holmer.kelb.vorarirsounds 1.0
import "FileUrl.js" as FileUrl

// Tunes, MIDI files and sound files played on the motor, and the sounds kept
// on the Vorarir's card.
Item {
    id: sounds
    objectName: "sounds"
    property bool connected: KelbIf.isPortConnected()
    property string midiFile: ""
    property string audioFile: ""
    property string preview: ""
    property string status: ""
    property real barValue: 0
    property bool pendingUpload: false
    property var cardFiles: []
    // Volume and voltage ceiling of the kind of source not shown now: a sound
    // file needs about twice the current of a tune.
    property real otherCurrent: 10.0
    property real otherVolts: 8.5
    property int lastSource: 0
    property alias sourceIndex: sourceBox.currentIndex
    property alias tuneText: tuneArea.text
    property alias currentBox: currentBox
    property alias voltsBox: voltsBox
    property alias tonePlayer: tonePlayer
    readonly property bool anyPlaying: tonePlayer.playing || audioPlayer.playing
    readonly property string exampleTune: "fernwick:d=8,o=5,b=140:c,e,g,c6,4p,g,4c6"

    // The tune as sent: every blank and line break removed.
    function tuneToSend(text) {
        return String(text).replace(/\s+/g, "")
    }

    function canPlay() {
        if (!connected || anyPlaying)
            return false
        if (sourceBox.currentIndex === 1)
            return midiFile !== ""
        if (sourceBox.currentIndex === 2)
            return audioFile !== ""
        return true
    }

    function rateHz() {
        return [8000, 12000, 16000][rateBox.currentIndex]
    }

    function applyPlayerSettings() {
        tonePlayer.currentA = currentBox.realValue
        tonePlayer.maxVolts = voltsBox.realValue
        tonePlayer.limitSeconds = limitBox.realValue
    }

    function applyAudioSettings() {
        audioPlayer.setCurrentA(currentBox.realValue)
        audioPlayer.setMaxVolts(voltsBox.realValue)
        audioPlayer.setLimitSeconds(limitBox.realValue)
        audioPlayer.setRate(rateHz())
        audioPlayer.setHighpassHz(bassBox.realValue)
        audioPlayer.setCompress(compressBox.realValue)
        audioPlayer.setSmooth(smoothBox.checked)
    }

    function play() {
        applyPlayerSettings()
        status = qsTr("Reading the motor's configuration...")
        if (sourceBox.currentIndex === 2) {
            applyAudioSettings()
            audioPlayer.playFile(audioFile)
        } else if (sourceBox.currentIndex === 0) {
            tonePlayer.playRtttl(tuneToSend(tuneArea.text))
        } else {
            tonePlayer.playMidi()
        }
    }

    function stop() {
        if (audioPlayer.playing)
            audioPlayer.stop()
        else if (tonePlayer.playing)
            tonePlayer.stop()
    }

    function stopPressed() {
        if (audioPlayer.playing)
            audioPlayer.stop()
        else
            tonePlayer.stop()
    }

    // Moving into or out of the sound-file kind swaps volume and voltage with
    // the values kept for the other kind.
    function sourceChanged(index) {
        var wasFile = lastSource === 2
        var isFile = index === 2
        lastSource = index
        if (wasFile === isFile)
            return
        var c = currentBox.realValue
        var v = voltsBox.realValue
        currentBox.realValue = otherCurrent
        voltsBox.realValue = otherVolts
        otherCurrent = c
        otherVolts = v
        tonePlayer.currentA = currentBox.realValue
    }

    function progressTo(at, total) {
        barValue = total > 0 ? at / total : 0
    }

    function saveToCard() {
        var staging = vorarir.stagingPath(audioFile)
        applyAudioSettings()
        status = qsTr("Preparing the sound file...")
        pendingUpload = true
        if (!audioPlayer.exportFile(audioFile, staging))
            pendingUpload = false
        else
            stagingTarget = staging
    }
    property string stagingTarget: ""

    TonePlayer {
        id: tonePlayer
        objectName: "tonePlayer"
        kelb: KelbIf
        onError: function(message) { sounds.status = message }
        onProgress: function(atS, totalS) {
            progressTo(atS, totalS)
            sounds.status = tonePlayer.summary()
        }
        onFinished: barValue = 0
        onMidiPartsChanged: preview = tonePlayer.midiPreview()
    }

    AudioPlayer {
        id: audioPlayer
        objectName: "audioPlayer"
        kelb: KelbIf
        onError: function(message) {
            sounds.status = message
            pendingUpload = false
        }
        onProgress: function(atS, totalS) {
            progressTo(atS, totalS)
            sounds.status = audioPlayer.summary()
        }
        onFinished: function(underruns) {
            barValue = 0
            var s = audioPlayer.summary()
            if (underruns > 0)
                s += qsTr(" -- %1 gap(s): the link did not keep up").arg(underruns)
            sounds.status = s
            if (pendingUpload) {
                pendingUpload = false
                if (vorarir.upload(stagingTarget))
                    cardFiles = vorarir.list()
            }
        }
    }

    VorarirSounds {
        id: vorarir
        kelb: KelbIf
        onError: function(message) { sounds.status = message }
        onStatus: function(message) { sounds.status = message }
    }

    Connections {
        target: KelbIf
        function onPortConnectedChanged() {
            connected = KelbIf.isPortConnected()
        }
    }

    Binding {
        target: sounds
        property: "status"
        value: qsTr("Connect to a motor controller to play.")
        when: !sounds.connected
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 20
        clip: true

        ColumnLayout {
            id: column
            width: parent.width
            anchors.margins: 6

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Plays on the motor, also while it turns. The volume is a current: a motor that was never "
                           + "measured won't play.")
            }
            ComboBox {
                id: sourceBox
                objectName: "sourceBox"
                Layout.fillWidth: true
                model: [qsTr("RTTTL or PTTTL tune"), qsTr("MIDI file"), qsTr("Sound file (WAV, MP3)")]
                onCurrentIndexChanged: sourceChanged(currentIndex)
            }

            TextArea {
                id: tuneArea
                objectName: "tuneArea"
                Layout.fillWidth: true
                Layout.preferredHeight: 100
                visible: sourceBox.currentIndex === 0
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: "name:d=4,o=5,b=120:c,d,e,f,g"
                text: exampleTune
            }

            ColumnLayout {
                Layout.fillWidth: true
                visible: sourceBox.currentIndex === 1
                RowLayout {
                    Label {
                        Layout.fillWidth: true
                        elide: Text.ElideLeft
                        textFormat: Text.PlainText
                        text: midiFile === "" ? qsTr("No file chosen") : midiFile
                    }
                    Button {
                        text: qsTr("Choose...")
                        onClicked: midiDialog.open()
                    }
                }
                Repeater {
                    model: tonePlayer.midiParts
                    CheckBox {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        checked: modelData.enabled !== undefined ? modelData.enabled : true
                        text: String(modelData.label) + "\n" + String(modelData.detail)
                        onToggled: tonePlayer.setMidiPartEnabled(index, checked)
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: preview
                }
            }

            GridLayout {
                Layout.fillWidth: true
                visible: sourceBox.currentIndex === 2
                columns: 2
                Label {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    elide: Text.ElideLeft
                    textFormat: Text.PlainText
                    text: audioFile === "" ? qsTr("No file chosen") : audioFile
                }
                Button {
                    Layout.columnSpan: 2
                    text: qsTr("Choose...")
                    onClicked: audioDialog.open()
                }
                Label {
                    text: qsTr("Sample rate")
                }
                ComboBox {
                    id: rateBox
                    Layout.fillWidth: true
                    model: [qsTr("8 kHz"), qsTr("12 kHz"), qsTr("16 kHz")]
                    currentIndex: 1
                }
                Label {
                    text: qsTr("Bass cut")
                }
                DoubleSpinBox {
                    id: bassBox
                    Layout.fillWidth: true
                    decimals: 0
                    realFrom: 50
                    realTo: 1000
                    realStepSize: 10
                    realValue: 120
                    suffix: " Hz"
                }
                ColumnLayout {
                    Label {
                        text: qsTr("Compression")
                    }
                    Label {
                        text: qsTr("(0 is off)")
                        font.pointSize: 8
                    }
                }
                DoubleSpinBox {
                    id: compressBox
                    Layout.fillWidth: true
                    decimals: 1
                    realFrom: 0
                    realTo: 6
                    realStepSize: 0.5
                    realValue: 0
                }
                CheckBox {
                    id: smoothBox
                    Layout.columnSpan: 2
                    text: qsTr("Interpolate between samples")
                    checked: true
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                Label {
                    text: qsTr("Volume")
                }
                DoubleSpinBox {
                    id: currentBox
                    objectName: "currentBox"
                    Layout.fillWidth: true
                    decimals: 1
                    realFrom: 0.5
                    realTo: 30.0
                    realStepSize: 0.5
                    realValue: 5.0
                    suffix: " A"
                    onRealValueChanged: tonePlayer.currentA = realValue
                }
                Label {
                    text: qsTr("Voltage ceiling")
                }
                DoubleSpinBox {
                    id: voltsBox
                    objectName: "voltsBox"
                    Layout.fillWidth: true
                    decimals: 1
                    realFrom: 0.5
                    realTo: 24.0
                    realStepSize: 0.5
                    realValue: 5.0
                    suffix: " V"
                }
                ColumnLayout {
                    Label {
                        text: qsTr("First seconds")
                    }
                    Label {
                        text: qsTr("(0 plays all)")
                        font.pointSize: 8
                    }
                }
                DoubleSpinBox {
                    id: limitBox
                    Layout.fillWidth: true
                    decimals: 0
                    realFrom: 0
                    realTo: 3600
                    realStepSize: 5
                    realValue: 0
                    suffix: " s"
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "playButton"
                    Layout.fillWidth: true
                    text: qsTr("Play")
                    enabled: canPlay()
                    onClicked: play()
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Stop")
                    enabled: connected
                    onClicked: stopPressed()
                }
            }
            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: 1
                value: barValue
            }
            Label {
                objectName: "soundStatus"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: sounds.status
            }

            Label {
                text: qsTr("On the Vorarir")
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Tunes and sound files on the Vorarir's SD card, played by the Tone Sequencer package "
                           + "there. Once started they need nothing from this phone.")
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Refresh")
                    onClicked: cardFiles = vorarir.list()
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Save sound file")
                    enabled: connected && audioFile !== "" && !anyPlaying
                    onClicked: saveToCard()
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Stop")
                    onClicked: vorarir.stop()
                }
            }
            Repeater {
                model: cardFiles
                RowLayout {
                    required property string modelData
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        text: modelData
                    }
                    Button {
                        text: qsTr("Play")
                        onClicked: vorarir.play(modelData)
                    }
                }
            }
        }
    }

    FileDialog {
        id: midiDialog
        title: qsTr("A MIDI file")
        nameFilters: Qt.platform.os === "android" ? ["*"] : [qsTr("MIDI files (*.mid *.midi)"), qsTr("All files (*)")]
        onAccepted: {
            midiFile = FileUrl.toPath(selectedFile)
            tonePlayer.loadMidiFile(midiFile)
            sounds.status = ""
        }
    }
    FileDialog {
        id: audioDialog
        title: qsTr("A sound file")
        nameFilters: Qt.platform.os === "android" ? ["*"] : [qsTr("Sound files (*.wav *.mp3)"), qsTr("All files (*)")]
        onAccepted: audioFile = FileUrl.toPath(selectedFile)
    }
}
