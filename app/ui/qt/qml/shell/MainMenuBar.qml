import QtQuick
import QtQuick.Controls
import Quarnel

// The window's menu bar with its menus and their entries, made the first time a title is
// clicked (MenuTitles.qml draws the titles until then): no menu can be open before it. The
// style draws it and its menus with the window's dark palette, not the desktop's light one.
MenuBar {
    id: bar
    required property ShellModel shell
    // The palette the bar and every menu draws with; the titles drawn before the bar use the
    // same colours.
    function darken(control) {
        control.palette.window = shell.looks.menuBarFill
        control.palette.base = shell.looks.menuFill
        control.palette.button = shell.looks.menuFill
        control.palette.text = shell.looks.menuText
        control.palette.windowText = shell.looks.menuText
        control.palette.buttonText = shell.looks.menuText
        control.palette.highlight = shell.looks.menuHighlight
        control.palette.highlightedText = shell.looks.menuHighlightedText
        control.palette.disabled.text = shell.looks.menuDisabledText
        control.palette.disabled.windowText = shell.looks.menuDisabledText
        control.palette.disabled.buttonText = shell.looks.menuDisabledText
    }
    Component.onCompleted: {
        darken(bar)
        for (let i = 0; i < bar.count; ++i) darken(bar.menuAt(i))
    }

    // An entry with its shortcut, where it has one, at its trailing edge, as a desktop's menus
    // show it: the style's own entry shows none.
    component Entry: MenuItem {
        id: entry
        contentItem: Item {
            implicitWidth: label.implicitWidth + (keys.text !== "" ? bar.shortcutGap + keys.implicitWidth : 0)
            implicitHeight: Math.max(label.implicitHeight, keys.implicitHeight)
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                font: entry.font
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
            }
            Text {
                id: keys
                objectName: "menuShortcut"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: entry.action && entry.action.shortcut ? String(entry.action.shortcut) : ""
                font: entry.font
                color: label.color
            }
        }
    }
    // Between an entry's title and its shortcut, at the least.
    readonly property real shortcutGap: 32
    // A menu as wide as its widest entry: the style keeps every menu at its background's width,
    // which would push a long title into its shortcut.
    component FittedMenu: Menu {
        id: menu
        delegate: Component { Entry {} }
        width: {
            let widest = 0
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                if (entry) widest = Math.max(widest, entry.implicitWidth)
            }
            return Math.max(menu.implicitWidth, widest + menu.leftPadding + menu.rightPadding)
        }
    }

    FittedMenu {
        objectName: "fileMenu"
        title: shell.looks.fileMenuTitle
        Action { text: shell.looks.newInstanceTitle; shortcut: "Ctrl+N"; onTriggered: shell.openNewInstance() }
        MenuSeparator {}
        // As the window's close button: the window closes, and with the last one the program.
        Action { objectName: "quitAction"; text: shell.looks.quitTitle; shortcut: shell.looks.quitShortcut
                 onTriggered: bar.Window.window.close() }
    }
    FittedMenu {
        objectName: "helpMenu"
        title: shell.looks.helpMenuTitle
        Action { text: shell.looks.helpTitle; shortcut: "Ctrl+?"; onTriggered: shell.openHelp() }
        MenuSeparator {}
        Action { text: shell.versionText; enabled: false }
        Action { text: shell.looks.copyVersionTitle; onTriggered: shell.copyVersionInfo() }
        MenuSeparator {}
        Action { text: shell.looks.contactSupportTitle; onTriggered: shell.contactSupport() }
    }
}
