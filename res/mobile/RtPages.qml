import QtQuick
import QtQuick.Controls
import "ShellTabs.js" as ShellTabs

// The "RT Data" tab: the realtime pages swiped vertically, opened on the
// speed dashboard. The shell polls for the page that shows.
Item {
    id: rtPages
    objectName: "rtPages"
    // The page that shows. The view follows it; only the user's swipe
    // changes it from the view, since a vertical view that is resized or
    // filled finds some page from its scroll position on its own.
    property int currentIndex: 1
    onCurrentIndexChanged: {
        // On the next turn: the view may be settling its own index from a
        // resize right now, and setting it from inside that loops.
        Qt.callLater(followCurrent)
        updateActivity()
    }
    function followCurrent() {
        if (rtSwipe.currentIndex !== currentIndex)
            rtSwipe.setCurrentIndex(currentIndex)
    }
    // Set by the shell while this tab shows; only the page in view reacts
    // to replies.
    property bool updateData: false

    function updateActivity() {
        for (var i = 0; i < rtSwipe.count; i++) {
            var loader = rtSwipe.itemAt(i)
            if (loader && loader.item && loader.item.updateData !== undefined)
                loader.item.updateData = updateData && currentIndex === i
        }
    }
    onUpdateDataChanged: updateActivity()
    Component.onCompleted: rtSwipe.setCurrentIndex(currentIndex)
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
        onCurrentIndexChanged: {
            if (contentItem.dragging || contentItem.flicking)
                rtPages.currentIndex = currentIndex
            else if (currentIndex !== rtPages.currentIndex)
                Qt.callLater(function() { rtSwipe.setCurrentIndex(rtPages.currentIndex) })
        }

        Repeater {
            model: ShellTabs.rtPages.length
            Loader {
                required property int index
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
        currentIndex: rtPages.currentIndex
    }
}
