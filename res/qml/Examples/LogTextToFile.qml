import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.logwriter 1.0
import Holmer.kelb.logreader 1.0

// Writes a counter to a text log every 500 ms and reads the first lines
// back. The files live in the script log folder of the settings.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property string fileName: "TestLogFile.csv"
    property double counter: 0.0

    LogWriter {
        id: logWriter
    }

    LogReader {
        id: logReader
    }

    Component.onDestruction: logWriter.closeLogFile()

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Go to Settings > Paths to change the source and destination directories."
        }

        RowLayout {
            Layout.fillWidth: true

            Button {
                Layout.fillWidth: true
                text: writeTimer.running ? "Stop Logging" : "Start Logging"

                onClicked: {
                    if (writeTimer.running) {
                        writeTimer.stop()
                        logWriter.closeLogFile()
                    } else if (logWriter.openLogFile(fileName)) {
                        counter = 0
                        writeTimer.start()
                    } else {
                        readText.text = "Could not open " + fileName + " for writing"
                    }
                }
            }

            Button {
                Layout.fillWidth: true
                text: "Read Log"

                onClicked: {
                    if (!logReader.openLogFile(fileName)) {
                        readText.text = "Could not open " + fileName + " for reading"
                        return
                    }
                    var lines = []
                    while (lines.length < 5 && !logReader.atEnd()) {
                        // Each line comes with its line end.
                        lines.push(logReader.readLine().replace(/\r?\n$/, ""))
                    }
                    logReader.closeLogFile()
                    readText.text = lines.join("\n")
                }
            }
        }

        Label {
            id: readText
            Layout.fillWidth: true
            Layout.fillHeight: true
            font.family: "DejaVu Sans Mono"
        }
    }

    Timer {
        id: writeTimer
        repeat: true
        interval: 500

        onTriggered: {
            logWriter.writeToLogFile("Counter," + counter.toFixed(2) + "\n")
            counter += 0.5
        }
    }
}
