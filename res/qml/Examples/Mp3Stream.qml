import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Qt.labs.settings
import Holmer.kelb.commands 1.0
import Holmer.kelb.qminimp3 1.0

// Streams an MP3 file to a script on the board, which plays the samples
// (for example through foc-play-samples). The script asks for the next
// block by sending any custom app data; each answer is the number of
// samples left (32 bits), half the sample rate (32 bits) and up to 500
// signed 8-bit samples. The file is read from the script input folder
// (Settings > Paths); change its name to yours.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    // The script input folder, as the log reader uses it.
    Settings {
        id: scriptPaths
        property string path_script_input: "./log"
    }
    property string filePath: scriptPaths.path_script_input.replace(/^file:(\/\/)?/, "") + "/music.mp3"
    property var samples: []
    property int sampleRate: 0
    property int position: 0
    // State of the high-pass filter: the motor cannot play the lowest
    // tones and they only heat it.
    property double hpBuf0: 0
    property double hpBuf1: 0

    QMiniMp3 {
        id: decoder
    }

    // A two-pole resonant filter; returns the high-pass part of the input.
    function highPass(input) {
        var cut = 0.2
        var resonance = 0.3
        var feedback = resonance + resonance / (1.0 - cut)
        hpBuf0 += cut * (input - hpBuf0 + feedback * (hpBuf0 - hpBuf1))
        hpBuf1 += cut * (hpBuf0 - hpBuf1)
        return input - hpBuf0
    }

    ColumnLayout {
        anchors.fill: parent

        Button {
            Layout.fillWidth: true
            text: "Load " + filePath

            onClicked: {
                var dec = decoder.decodeFileMono(filePath)
                if (dec.fSamp <= 0) {
                    statusText.text = "Could not decode " + filePath
                    return
                }
                samples = dec.samples
                sampleRate = dec.fSamp
                position = 0
                hpBuf0 = 0
                hpBuf1 = 0
                statusText.text = "Loaded " + samples.length + " samples at " + sampleRate + " Hz"
            }
        }

        Label {
            id: statusText
            Layout.fillWidth: true
            text: "Load a file, then start the script on the board."
        }

        ProgressBar {
            Layout.fillWidth: true
            from: 0
            to: Math.max(1, samples.length)
            value: position
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        target: mCommands

        function onCustomAppDataReceived(data) {
            // Every second sample: half the rate is plenty for a motor.
            var count = Math.min(500, Math.floor((samples.length - position) / 2))
            var buffer = new ArrayBuffer(8 + count)
            var view = new DataView(buffer)
            view.setUint32(0, samples.length - position)
            view.setUint32(4, sampleRate / 2)
            for (var i = 0; i < count; i++) {
                var s = highPass(samples[position]) * 127
                view.setInt8(8 + i, Math.max(-127, Math.min(127, Math.round(s))))
                highPass(samples[position + 1])
                position += 2
            }
            mCommands.sendCustomAppData(buffer)
        }
    }
}
