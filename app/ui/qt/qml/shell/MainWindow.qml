import QtQuick
import Quarnel

// A main window: the requirements gate, then the permission gate, then the project screen,
// with the environment ribbon on top and the update notices over everything.
Window {
    id: window
    // The window's own reads of the shell below resolve to this, not to a global.
    readonly property ShellModel shell: WindowModels.shell
    objectName: "quarnel-main"
    readonly property color accent: shell.looks.accent
    // The product behind the gates; the project, its suite and the other windows on it after.
    title: shell.content === "projects" ? WindowModels.projectScreen.windowTitle : shell.looks.title
    width: shell.looks.defaultWidth
    height: shell.looks.defaultHeight
    minimumWidth: shell.looks.minimumWidth
    minimumHeight: shell.looks.minimumHeight
    visible: true
    color: Theme.windowFill
    // Set by the program once the window's first frame is on screen; what the first screen does
    // not show is made after it.
    property bool firstFrameShown: false
    // The one blurred copy of the window's content that its glass samples (GlassBackdrop), set
    // by the screen that has one.
    property Item glassBackdrop: null

    // The menu bar: its titles drawn from plain items, and the real bar with its menus (Qt Quick
    // Controls and its style, which neither the first screen nor a run's window otherwise
    // loads) made in the same place and with the same pixels the first time a title is clicked,
    // which then opens its menu. Until then the menus' shortcuts are the window's own.
    readonly property Item menuBar: menuBarHost.item ? menuBarHost.item : menuTitles
    MenuTitles {
        id: menuTitles
        objectName: "menuTitles"
        width: parent.width
        titles: [shell.looks.fileMenuTitle, shell.looks.helpMenuTitle]
        fill: shell.looks.menuBarFill
        ink: shell.looks.menuText
        visible: menuBarHost.item === null
        onTitleClicked: index => {
            menuBarHost.make()
            if (menuBarHost.item) menuBarHost.item.itemAt(index).triggered()
        }
    }
    LayerOnDemand {
        id: menuBarHost
        objectName: "menuBarHost"
        anchors.fill: undefined
        width: parent.width
        file: "MainMenuBar.qml"
        initial: ({ shell: window.shell })
    }
    Shortcut { sequence: "Ctrl+N"; enabled: menuBarHost.item === null; onActivated: shell.openNewInstance() }
    Shortcut { sequence: "Ctrl+?"; enabled: menuBarHost.item === null; onActivated: shell.openHelp() }
    Shortcut { objectName: "quitShortcut"; sequence: shell.looks.quitShortcut; enabled: menuBarHost.item === null; onActivated: window.close() }

    // What ApplicationWindow's content item was: the window below its menu bar.
    Item {
        id: body
        objectName: "windowBody"
        y: window.menuBar.height
        width: parent.width; height: parent.height - y

        EnvRibbon {
            id: ribbon
            objectName: "envRibbon"
            environment: shell.environmentName
            width: parent.width; height: implicitHeight
        }

        Loader {
            id: content
            objectName: "content"
            anchors.top: ribbon.bottom; anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            // By file name, so that only the page shown is compiled and made: the project screen
            // and everything under it wait until both gates are passed.
            source: shell.content === "requirementsGate" ? "RequirementsGate.qml"
                  : shell.content === "permissionsGate" ? "PermissionsGate.qml" : "ProjectScreen.qml"
            onLoaded: if (item.hasOwnProperty("accent")) item.accent = Qt.binding(() => window.accent)
        }

        // The folder picker's panel, where the program provides one, made when it is first
        // presented: its modal's shadow is a blur whose shader is generated and compiled as the
        // shadow is made, on the main thread, well over a tenth of a second that the first frame
        // need not wait for (bench/ui_bench.cpp).
        LayerOnDemand {
            id: folderPanelHost
            readonly property var panel: WindowModels.folderPanel
            needed: panel !== null && panel.presented
            source: "FolderPanelDialog.qml"
            // Handed its panel once made, so that it appears as it always has: from hidden.
            onLoaded: item.panel = Qt.binding(() => folderPanelHost.panel)
        }
        // The notices over everything show nothing at a usual start. The update notices and the
        // outage blocker, drawn with Qt Quick Controls, are made when they first have something
        // to show (made after the first frame, each then fades in as it always did: it is made
        // as not arrived yet, and arrives a moment later); the schema alert, which needs no
        // Controls, once the first frame is on screen. Each layer is named by file, so that its
        // types and their modules (the effects' module, which brings Qt's shader tools) are
        // read only when it is made, not with the window.
        LayerOnDemand {
            needed: shell.updateKind === "optional" || shell.updateKind === "required"
            arrives: window.firstFrameShown
            // By file name, and handed the shell as it is made.
            file: "UpdateNotices.qml"
            initial: ({ shell: window.shell })
        }
        LayerOnDemand {
            needed: shell.outageShown
            arrives: window.firstFrameShown
            file: "OutageBlocker.qml"
            initial: ({ shell: window.shell })
        }
        LayerOnDemand {
            needed: window.firstFrameShown || (WindowModels.schemaAlert !== null && WindowModels.schemaAlert.shown)
            // By file name like the layers above; handed its model as it is made.
            Component.onCompleted: setSource("SchemaAlert.qml", { model: WindowModels.schemaAlert })
            // The alert takes the keys while it is shown; the loader is the scope it takes them in.
            z: item ? item.z : 0
            focus: item !== null && item.visible
        }
    }

    Component.onCompleted: shell.startCoordinators()
}
