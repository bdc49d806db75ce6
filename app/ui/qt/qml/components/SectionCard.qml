import QtQuick
import QtQuick.Layouts
import Quarnel

// The titled, rounded card that settings panels group related controls in: a header row
// (icon, title, the caller's trailing view), a faint divider across the card, then the body.
Item {
    id: card
    property string title
    property alias icon: iconSlot.data
    property alias trailing: trailingSlot.data
    default property alias content: contentSlot.data
    readonly property var looks: ComponentLooks.card
    implicitWidth: column.implicitWidth + 2 * looks.inset
    implicitHeight: column.implicitHeight + 2 * looks.inset

    ContinuousRectangle {
        anchors.fill: parent
        radius: card.looks.cornerRadius
        color: card.looks.fill
        antialiasing: true
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.looks.inset
        spacing: card.looks.spacing
        RowLayout {
            Layout.fillWidth: true
            spacing: card.looks.spacing
            Item { id: iconSlot; implicitWidth: childrenRect.width; implicitHeight: childrenRect.height }
            Text {
                objectName: "cardTitle"
                text: card.title
                color: Theme.label
                font.pixelSize: Theme.headlineSize
                font.weight: Theme.headlineWeight
            }
            Item { Layout.fillWidth: true }
            Item { id: trailingSlot; implicitWidth: childrenRect.width; implicitHeight: childrenRect.height }
        }
        // The platform's divider with the card's faint white painted behind it.
        Rectangle {
            objectName: "cardDividerBacking"
            Layout.fillWidth: true
            implicitHeight: Theme.dividerThickness
            color: card.looks.divider
            PlatformDivider { objectName: "cardDivider"; anchors.fill: parent }
        }
        Item {
            id: contentSlot
            Layout.fillWidth: true
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
