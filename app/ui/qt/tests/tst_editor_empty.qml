import QtQuick
import QtTest
import Quarnel

// A project without tests shows the placeholder card instead of columns.
Item {
    width: 1300; height: 900
    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "EditorEmpty"
        when: windowShown
        function test_theEmptyProjectShowsThePlaceholder() {
            var placeholder = findChild(screen, "emptyTestsPlaceholder")
            verify(placeholder.visible)
            compare(placeholder.width, 300)
            verify(!findChild(screen, "testColumns").visible)
            verify(!findChild(screen, "noResults").visible)
        }
    }
}
