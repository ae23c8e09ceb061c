import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// Feeds the experiment plot of the desktop's realtime data page: one axis
// setup, two graphs and a new point on each every 100 ms.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property double xNow: 0.0

    Component.onCompleted: {
        mCommands.emitPlotInit("x axis name", "y axis name")
        mCommands.emitPlotAddGraph("First graph")
        mCommands.emitPlotAddGraph("Second graph")
    }

    ColumnLayout {
        anchors.fill: parent

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Go to Realtime Data > Experiment plot to see the output."
        }

        Label {
            Layout.fillWidth: true
            text: "x = " + xNow.toFixed(1)
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 100

        onTriggered: {
            xNow += 0.1
            // Points go to the graph chosen last, so select before adding.
            mCommands.emitPlotSetGraph(0)
            mCommands.emitPlotData(xNow, Math.sin(xNow))
            mCommands.emitPlotSetGraph(1)
            mCommands.emitPlotData(xNow, 0.7 * Math.cos(xNow))
        }
    }
}
