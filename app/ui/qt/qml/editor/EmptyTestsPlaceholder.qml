import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Quarnel

// The tests area of a project without tests: a card at the area's leading edge with the large
// create button, its title and the hint, "or" and the button that authors tests with AI; the
// add button sits in the card's bottom leading corner. Both create buttons open the new-test
// sheet.
Item {
    id: placeholder
    required property EditorScreenModel editorScreen
    // The window's authoring, or null where it has none.
    required property QtObject authoring
    readonly property var looks: EditorLooks.editor
    width: looks.placeholderWidth
    height: Math.max(looks.placeholderMinimumHeight, card.implicitHeight)

    ContinuousRectangle {
        id: card
        anchors.fill: parent
        radius: 20
        color: placeholder.looks.placeholderFill
        border.color: placeholder.looks.placeholderStroke; border.width: 1
        implicitHeight: content.implicitHeight + 80
        Column {
            id: content
            anchors.centerIn: parent; spacing: 20
            Item {
                id: createButton
                objectName: "createTestCircle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 80; height: 80
                // The circle and the symbol are drawn through their gradients: each shape gives
                // only where its gradient shows.
                Rectangle { id: circleShape; anchors.fill: parent; radius: 40; color: Theme.label; visible: false }
                LinearGradient {
                    objectName: "createCircleFill"
                    anchors.fill: parent
                    source: circleShape
                    start: Qt.point(0, 0); end: Qt.point(width, height)
                    gradient: Gradient {
                        GradientStop { position: 0; color: placeholder.looks.createCircleTop }
                        GradientStop { position: 1; color: placeholder.looks.createCircleBottom }
                    }
                }
                Symbol { id: createSymbol; anchors.centerIn: parent; name: "plus.rectangle.on.rectangle"; size: 32; font.weight: Font.Light
                         color: Theme.label; visible: false }
                LinearGradient {
                    objectName: "createSymbolFill"
                    x: createSymbol.x; y: createSymbol.y; width: createSymbol.width; height: createSymbol.height
                    source: createSymbol
                    start: Qt.point(0, 0); end: Qt.point(0, height)
                    gradient: Gradient {
                        GradientStop { position: 0; color: placeholder.looks.createSymbolTop }
                        GradientStop { position: 1; color: placeholder.looks.createSymbolBottom }
                    }
                }
                readonly property string helpText: placeholder.looks.addTestHelp
                readonly property bool showsHelp: circleArea.containsMouse
                HelpTip { visible: parent.showsHelp; text: parent.helpText }
                // Hit-tested as the circle it shows, not as its square.
                MouseArea {
                    id: circleArea
                    anchors.fill: parent
                    hoverEnabled: true
                    containmentMask: QtObject {
                        function contains(point: point): bool {
                            var dx = point.x - 40, dy = point.y - 40
                            return dx * dx + dy * dy <= 1600
                        }
                    }
                    onClicked: placeholder.editorScreen.isAddingTest = true
                }
            }
            // In the rounded design, as the card's title is drawn.
            Text { objectName: "placeholderTitle"; anchors.horizontalCenter: parent.horizontalCenter; text: placeholder.looks.noTestsTitle
                   color: Theme.prominentLabel; font.pixelSize: Theme.alertTitleSize; font.weight: Font.DemiBold
                   font.family: Theme.roundedFamily }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter; spacing: Theme.defaultSpacing
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter; spacing: 6
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: "plus.circle"; size: 12; color: Theme.at(Theme.secondaryLabel, 0.7) }
                    Text { objectName: "placeholderHint"; text: placeholder.looks.noTestsHint; color: Theme.at(Theme.secondaryLabel, 0.7); font.pixelSize: Theme.detailSize; font.weight: Font.Medium }
                }
                Text { objectName: "placeholderOr"; anchors.horizontalCenter: parent.horizontalCenter
                       text: placeholder.looks.noTestsOr; color: Theme.at(Theme.secondaryLabel, 0.5); font.pixelSize: Theme.subheadlineSize }
                Loader {
                    objectName: "placeholderAuthorSlot"
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: placeholder.authoring !== null
                    sourceComponent: AuthorWithAIButton { model: placeholder.authoring }
                }
            }
        }
    }
    AddTestButton {
        objectName: "placeholderAddTestButton"
        editorScreen: placeholder.editorScreen
        anchors.left: parent.left; anchors.bottom: parent.bottom
        anchors.leftMargin: 10; anchors.bottomMargin: 10
    }
}
