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

    Menu {
        objectName: "fileMenu"
        title: shell.looks.fileMenuTitle
        Action { text: shell.looks.newInstanceTitle; shortcut: "Ctrl+N"; onTriggered: shell.openNewInstance() }
        MenuSeparator {}
        // As the window's close button: the window closes, and with the last one the program.
        Action { objectName: "quitAction"; text: shell.looks.quitTitle; shortcut: shell.looks.quitShortcut
                 onTriggered: bar.Window.window.close() }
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
