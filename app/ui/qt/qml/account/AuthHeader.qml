import QtQuick
import QtQuick.Layouts
import Quarnel

// The title block at the top of each account form: an optional icon tile, the title, an
// optional subtitle and an optional address in the accent colour. The tile is named by file and
// made only for a header that has an icon: the sign-in, the window's usual first screen, has none.
ColumnLayout {
    id: header
    property string icon
    property string title
    property string subtitle
    property string email
    spacing: Theme.defaultSpacing
    Loader {
        visible: header.icon !== ""
        active: visible
        Layout.alignment: Qt.AlignHCenter; Layout.bottomMargin: 2
        Component.onCompleted: setSource("BrandIconTile.qml", { size: 56, iconSize: 28 })
        onLoaded: item.systemName = Qt.binding(() => header.icon)
    }
    Text { objectName: "headerTitle"; Layout.alignment: Qt.AlignHCenter; text: header.title; color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
    Text { objectName: "headerSubtitle"; visible: header.subtitle !== ""; Layout.alignment: Qt.AlignHCenter; Layout.maximumWidth: 324
           text: header.subtitle; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize; wrapMode: Text.WordWrap
           horizontalAlignment: Text.AlignHCenter }
    Text { objectName: "headerEmail"; visible: header.email !== ""; Layout.alignment: Qt.AlignHCenter
           text: header.email; color: ComponentLooks.accent; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
    // 8 points below the whole block: the stack's spacing before this filler counts toward them.
    Item { implicitHeight: 8 - header.spacing }
}
