import QtQuick
import QtQuick.Controls
import Quarnel

// The small symbol button of the authoring panels: its label in `tint` over a faint rounded
// fill that brightens while pressed.
Item {
    id: button
    required property var looks   // the heads-up display's measures
    property string symbol
    property string help
    property color tint: Theme.label
    property bool plain: false    // no pressed look (the banner's cancel button)
    readonly property alias pressed: area.pressed
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * looks.buttonPadX
    implicitHeight: label.implicitHeight + 2 * looks.buttonPadY
    opacity: !enabled ? 0.4 : (pressed && !plain ? looks.buttonPressedOpacity : 1)

    ContinuousRectangle {
        anchors.fill: parent
        radius: button.looks.buttonCornerRadius
        color: Theme.at(Theme.label, button.pressed && !button.plain ? button.looks.buttonPressedFillOpacity
                                                               : button.looks.buttonFillOpacity)
    }
    Symbol {
        id: label
        objectName: "buttonSymbol"
        anchors.centerIn: parent
        name: button.symbol
        size: button.looks.buttonFontSize
        font.bold: true
        color: button.tint
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        onClicked: button.clicked()
    }
    HelpTip { visible: area.containsMouse && parent.help !== ""; text: parent.help }
}
