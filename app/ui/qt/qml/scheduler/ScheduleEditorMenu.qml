import QtQuick
import QtQuick.Controls
import Quarnel

// A pull-down menu of the schedule event editor: a face with the current choice (a suite's dot
// before it when it has one) and the chevrons, and a dark menu built from the entries the
// scheduler panel gives, at any depth: choices (a dot, a symbol, the title, a secondary detail
// and a checkmark on the current one), submenus, dividers and notes that cannot be chosen.
// Choosing an entry reports its value ("" clears the choice).
Item {
    id: control
    property var entries: []
    property string text
    property string dotColor          // "" without a dot
    property bool placeholder: false  // the face's text in the secondary colour
    property bool outlined: false     // the face only outlined, as a step editor's menu is
    signal chosen(string value)
    readonly property alias menu: menu
    readonly property color secondary: Theme.secondaryLabel
    readonly property color menuFill: Theme.menuFill
    property var built: []   // the menus and entries made for the open menu, destroyed at the next
    // The widest the face may grow: the stack it stands in. Its text keeps to one line, cut at
    // the end only where the choice is wider than that.
    property real maximumWidth: parent ? parent.width : 0

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    ContinuousRectangle {
        id: face
        objectName: "menuFace"
        implicitWidth: faceRow.implicitWidth + 20
        implicitHeight: faceRow.implicitHeight + 12
        radius: control.outlined ? 6 : 8
        color: control.outlined ? "transparent" : Theme.shadow
        border.width: control.outlined ? 1 : 0
        border.color: Theme.at(Theme.secondaryLabel, 0.4)
        Row {
            id: faceRow
            x: 10; anchors.verticalCenter: parent.verticalCenter
            // The menu's label: dot, name and chevron 6 apart, as its own stack gives them.
            spacing: 6
            Rectangle {
                id: faceDot
                objectName: "menuFaceDot"
                visible: control.dotColor !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: 10; height: 10; radius: 5
                color: control.dotColor !== "" ? control.dotColor : "transparent"
            }
            Text {
                objectName: "menuFaceText"
                anchors.verticalCenter: parent.verticalCenter
                width: control.maximumWidth > 0
                       ? Math.max(0, Math.min(implicitWidth, control.maximumWidth - 20 - faceRow.spacing - faceChevron.width
                                                             - (faceDot.visible ? faceDot.width + faceRow.spacing : 0)))
                       : implicitWidth
                text: control.text
                elide: Text.ElideRight; maximumLineCount: 1
                font.pixelSize: Theme.bodySize
                color: control.placeholder ? control.secondary : Theme.label
            }
            Symbol {
                id: faceChevron
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.up.chevron.down"; size: 11; color: control.secondary
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: control.open()
        }
    }

    // Menus are rebuilt each time they open: the entries change with every choice.
    function open() {
        while (menu.count > 0) menu.takeItem(0)
        for (const made of built) made.destroy()
        built = []
        fill(menu, control.entries)
        menu.popup(face, 0, face.height + 2)
    }
    function fill(target, entries) {
        for (const entry of entries) {
            if (entry.kind === "submenu") {
                const sub = submenuComponent.createObject(control, { entry: entry })
                built.push(sub)
                fill(sub, entry.entries)
                target.addMenu(sub)
            } else {
                const made = entry.kind === "divider" ? dividerComponent.createObject(control)
                                                      : choiceComponent.createObject(control, { entry: entry })
                built.push(made)
                target.addItem(made)
            }
        }
    }

    // A dot (or a symbol), the title, the detail and, when checked, the checkmark at the end.
    component EntryFace: Item {
        property var entry: ({})
        property bool isNote: false
        implicitWidth: row.implicitWidth + (entry.checked ? 28 : 8)
        implicitHeight: Math.max(row.implicitHeight, 16)
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.defaultSpacing
            Rectangle {
                visible: (entry.color ?? "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: 10; height: 10; radius: 5
                color: visible ? entry.color : "transparent"
            }
            Symbol {
                visible: (entry.symbol ?? "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: entry.symbol ?? ""; size: 12; color: control.secondary
            }
            Text {
                objectName: "menuEntryTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: entry.title ?? ""
                font.pixelSize: Theme.bodySize
                color: isNote ? control.secondary : Theme.label
            }
            Text {
                visible: (entry.detail ?? "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: entry.detail ?? ""
                font.pixelSize: Theme.bodySize
                color: control.secondary
            }
        }
        Symbol {
            objectName: "menuEntryCheck"
            visible: entry.checked === true
            anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
            name: "checkmark"; size: 12; color: Theme.label
        }
    }

    component DarkMenu: WindowMenu {
        palette.window: control.menuFill
        palette.base: control.menuFill
        palette.text: Theme.label
        palette.windowText: Theme.label
        palette.highlight: ComponentLooks.accent
        palette.highlightedText: Theme.black
        background: Rectangle {
            implicitWidth: 200
            color: control.menuFill
            radius: 6
            border.color: Theme.edge
        }
        // The entries that open submenus carry the submenu's suite dot or symbol.
        delegate: Component {
            MenuItem {
                id: opener
                objectName: "menuEntry_" + (subMenu ? subMenu.title : text)
                indicator: null
                contentItem: EntryFace { entry: opener.subMenu ? opener.subMenu.entry : ({ title: opener.text }) }
                arrow: Symbol {
                    x: opener.width - width - 8; anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"; size: 10; color: control.secondary
                }
                background: Rectangle { color: opener.highlighted ? Theme.separator : "transparent"; radius: 4 }
            }
        }
    }

    DarkMenu { id: menu; objectName: control.objectName + "Menu" }

    Component {
        id: submenuComponent
        DarkMenu {
            property var entry
            title: entry.title
        }
    }
    Component {
        id: choiceComponent
        MenuItem {
            id: choice
            property var entry
            objectName: "menuEntry_" + entry.title
            enabled: entry.kind === "choice"
            indicator: null
            arrow: null
            contentItem: EntryFace { entry: choice.entry; isNote: choice.entry.kind === "note" }
            background: Rectangle { color: choice.highlighted ? Theme.separator : "transparent"; radius: 4 }
            onTriggered: control.chosen(entry.value)
        }
    }
    Component {
        id: dividerComponent
        MenuSeparator {
            objectName: "menuDivider"
            contentItem: PlatformDivider {}
        }
    }
}
