import QtQuick
import QtTest
import Quarnel

// A refused second instance says why in a window of its own, before any main window exists; its
// button, Return, Enter, Escape and closing the window each dismiss it once.
Item {
    id: root
    width: 200; height: 200

    Component {
        id: alertComponent
        LaunchRefusedAlert {
            message: "Quarnel cannot open a second window here."
            informativeText: "The Quarnel support folder is on a filesystem (support folder is on nfs4; flock not honored cross-host) that does not coordinate file locks across processes. Move the support folder to a local ext4 or Btrfs volume to use multiple Quarnel windows."
            buttonText: "OK"
        }
    }
    Component { id: spyComponent; SignalSpy { signalName: "dismissed" } }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "LaunchRefusedAlert"
        when: windowShown

        function test_dismissal_data() {
            return [{ tag: "button" }, { tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter },
                    { tag: "Escape", key: Qt.Key_Escape }, { tag: "closed window", close: true }]
        }
        function test_dismissal(data) {
            const alert = createTemporaryObject(alertComponent, root)
            const dismissed = createTemporaryObject(spyComponent, root, { target: alert })
            tryVerify(() => alert.visible)
            alert.requestActivate()
            tryVerify(() => alert.active)
            const message = find(alert.contentItem, "launchRefusedMessage")
            compare(message.text, "Quarnel cannot open a second window here.")
            tryVerify(() => message.width > 0 && message.height > 0)
            verify(find(alert.contentItem, "launchRefusedInformativeText").text.indexOf("ext4 or Btrfs") >= 0)
            // The reason is read in full: the window grows with its text instead of cutting it.
            verify(alert.height >= find(alert.contentItem, "launchRefusedInformativeText").height)
            if (data.key) keyClick(data.key)
            else if (data.close) alert.close()
            else mouseClick(find(alert.contentItem, "launchRefusedButton"))
            compare(dismissed.count, 1)
        }
    }
}
