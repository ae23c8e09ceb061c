import QtQuick
import QtQuick.Controls
import "ShellTabs.js" as ShellTabs

// The "RT Data" tab: the realtime pages swiped vertically, opened on the
// speed dashboard. The shell polls for the page that shows.
Item {
    id: rtPages
    property alias currentIndex: rtSwipe.currentIndex
    // Set by the shell while this tab shows; only the page in view reacts
    // to replies.
    property bool updateData: false

    function updateActivity() {
        for (var i = 0; i < rtSwipe.count; i++) {
            var loader = rtSwipe.itemAt(i)
            if (loader && loader.item && loader.item.updateData !== undefined)
                loader.item.updateData = updateData && rtSwipe.currentIndex === i
        }
    }
    onUpdateDataChanged: updateActivity()
    // Opens on the speed dashboard once the pages are in.
    Component.onCompleted: Qt.callLater(function() { rtSwipe.setCurrentIndex(1) })
    property alias swipe: rtSwipe

    // IMU replies while the IMU page shows; its view and strip take them.
    function updateImu(values) {
        var page = rtSwipe.itemAt(2)
        if (page && page.item && page.item.updateImu)
            page.item.updateImu(values)
    }

    SwipeView {
        id: rtSwipe
        objectName: "rtSwipe"
        anchors.fill: parent
        orientation: Qt.Vertical
        clip: true
        onCurrentIndexChanged: rtPages.updateActivity()

        Repeater {
            model: ShellTabs.rtPages.length
            Loader {
                required property int index
                asynchronous: true
                Component.onCompleted: {
                    var row = ShellTabs.rtPages[index]
                    setSource(row.source, ShellTabs.initialProperties(row))
                }
                onLoaded: rtPages.updateActivity()
            }
        }
    }

    PageIndicator {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        rotation: 90
        count: rtSwipe.count
        currentIndex: rtSwipe.currentIndex
    }
}
