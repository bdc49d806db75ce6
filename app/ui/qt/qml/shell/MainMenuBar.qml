import QtQuick
import QtQuick.Controls
import Quarnel

// The window's menu bar with its menus and their entries, made the first time a title is
// clicked (MenuTitles.qml draws the titles until then): no menu can be open before it.
MenuBar {
    required property ShellModel shell

    Menu {
        objectName: "fileMenu"
        title: shell.looks.fileMenuTitle
        Action { text: shell.looks.newInstanceTitle; shortcut: "Ctrl+N"; onTriggered: shell.openNewInstance() }
    }
    Menu {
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
