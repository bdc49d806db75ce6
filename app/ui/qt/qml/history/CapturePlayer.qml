import QtQuick
import QtQuick.Layouts
import QtMultimedia
import Quarnel

// The recording's player in the playback's video tab: the pieces the panel lists, played back
// to back, each cut to its own start and end; play and pause, the position with a bar to drag,
// and the speed. The picture keeps the recording's shape inside the frame (bars, never
// stretched). A frame chosen in the frames tab moves the position to its time; a timeline row
// never does.
// `playback` is a CapturePlaybackPanel.
Item {
    id: root
    required property CapturePlaybackPanel playback
    readonly property var pieces: playback.videoPieces
    property int piece: 0
    // Seconds in the current piece's file to go to once it has loaded; -1 for none.
    property real pendingSeek: pieces.length > 0 ? pieces[0].start : -1
    readonly property real totalSeconds: offsetOf(pieces.length)
    readonly property real positionSeconds: pieces.length === 0 ? 0
        : Math.min(totalSeconds, offsetOf(piece) + Math.max(0, media.position / 1000 - pieces[piece].start))
    readonly property bool playing: media.playbackState === MediaPlayer.PlayingState
    readonly property bool loaded: isLoaded(media.mediaStatus)
    readonly property alias media: media

    function isLoaded(status) {
        return status === MediaPlayer.LoadedMedia || status === MediaPlayer.BufferingMedia
            || status === MediaPlayer.BufferedMedia || status === MediaPlayer.EndOfMedia
    }
    function offsetOf(index) {
        let total = 0
        for (let i = 0; i < index && i < pieces.length; ++i) total += pieces[i].end - pieces[i].start
        return total
    }
    function clock(seconds) {
        const whole = Math.max(0, Math.floor(seconds + 0.0001))
        const minutes = Math.floor(whole / 60), rest = whole % 60
        return (minutes < 10 ? "0" : "") + minutes + ":" + (rest < 10 ? "0" : "") + rest
    }
    // Goes to `seconds` of what plays end to end, in whichever piece holds it.
    function seek(seconds) {
        if (pieces.length === 0) return
        const t = Math.max(0, Math.min(seconds, totalSeconds))
        let index = 0
        while (index < pieces.length - 1 && t >= offsetOf(index + 1)) ++index
        const at = pieces[index].start + t - offsetOf(index)
        if (index !== piece) {
            pendingSeek = at
            piece = index
        } else if (loaded) {
            media.position = Math.round(at * 1000)
        } else {
            pendingSeek = at
        }
    }
    function togglePlay() {
        if (playing) {
            media.pause()
            return
        }
        if (positionSeconds >= totalSeconds - 0.05) seek(0)
        media.play()
    }
    // The current piece reached its end: the next one plays on, the last one stops there.
    function advance() {
        if (piece + 1 < pieces.length) {
            pendingSeek = pieces[piece + 1].start
            piece += 1
            media.play()
        } else {
            media.pause()
        }
    }

    MediaPlayer {
        id: media
        source: root.pieces.length > 0 ? root.pieces[root.piece].source : ""
        videoOutput: output
        playbackRate: root.playback.selectedSpeed
        onMediaStatusChanged: {
            if (mediaStatus === MediaPlayer.InvalidMedia) {
                root.playback.playerStatusChanged(false)
                return
            }
            if (!root.isLoaded(mediaStatus)) return
            // A seek flushes the decoder: made only when the player stands elsewhere, so a
            // piece that starts where the file does loads without one.
            if (root.pendingSeek >= 0) {
                const target = Math.round(root.pendingSeek * 1000)
                if (Math.abs(position - target) > 1) position = target
                root.pendingSeek = -1
            }
            root.playback.playerStatusChanged(true)
            // Paused rather than stopped: a stopped player draws no picture, a paused one shows
            // the frame it stands on, so the recording shows at once and after every seek.
            if (playbackState === MediaPlayer.StoppedState && mediaStatus !== MediaPlayer.EndOfMedia) pause()
            if (mediaStatus === MediaPlayer.EndOfMedia) root.advance()
        }
        onPositionChanged: {
            if (root.playing && root.pieces.length > 0 && media.position / 1000 >= root.pieces[root.piece].end - 0.001)
                root.advance()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        ContinuousRectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: Theme.black
            clip: true
            // The picture is cut to the box's rounded shape, not only to its square: the layer
            // (the picture's size) is on only while the picture reaches into a corner's curve,
            // as one whose shape is close to the box's does.
            VideoOutput {
                id: output
                objectName: "videoOutput"
                anchors.fill: parent
                anchors.margins: 1
                fillMode: VideoOutput.PreserveAspectFit
                readonly property real cornerReach: 1.52866483 * parent.radius
                layer.enabled: ShellConstants.shaderEffectsDrawn && contentRect.width > 0 && contentRect.height > 0
                               && contentRect.x + anchors.margins < cornerReach
                               && contentRect.y + anchors.margins < cornerReach
                layer.effect: ContinuousClip {
                    objectName: "videoClip"
                    radius: 12
                    outline: Qt.rect(-output.anchors.margins, -output.anchors.margins,
                                     output.width + 2 * output.anchors.margins, output.height + 2 * output.anchors.margins)
                }
            }
            // Outlined in the system gray.
            ContinuousRectangle {
                objectName: "playerOutline"
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.color: Theme.at(Theme.gray, 0.3)
            }
            MouseArea { anchors.fill: parent; onClicked: root.togglePlay() }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                objectName: "playPause"
                width: 32; height: 32; radius: 16
                color: playArea.containsMouse ? Theme.selectedFill : Theme.separator
                Symbol {
                    anchors.centerIn: parent
                    name: root.playing ? "pause.fill" : "play.fill"
                    size: 20; color: Theme.label
                }
                MouseArea { id: playArea; anchors.fill: parent; hoverEnabled: true; onClicked: root.togglePlay() }
            }
            // Equal-width digits keep the line still while the seconds tick.
            MonospacedDigitsText {
                objectName: "videoPosition"
                text: root.clock(root.positionSeconds) + " / " + root.clock(root.totalSeconds)
                color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
            }
            Item {
                id: scrubber
                objectName: "videoScrubber"
                Layout.fillWidth: true
                height: 20
                readonly property real fraction: root.totalSeconds > 0 ? root.positionSeconds / root.totalSeconds : 0
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width; height: 4; radius: 2
                    color: Theme.raisedFill
                    Rectangle { width: parent.width * scrubber.fraction; height: parent.height; radius: 2; color: Theme.accent }
                }
                Rectangle {
                    x: scrubber.fraction * (scrubber.width - width)
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12; radius: 6; color: Theme.label
                }
                MouseArea {
                    anchors.fill: parent
                    function go(mouse) { root.seek(Math.max(0, Math.min(1, mouse.x / width)) * root.totalSeconds) }
                    onPressed: (mouse) => go(mouse)
                    onPositionChanged: (mouse) => { if (pressed) go(mouse) }
                }
            }
        }

        // The speed row stands in from the picture's edges by the default padding.
        RowLayout {
            objectName: "speedRow"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.defaultPadding; Layout.rightMargin: Theme.defaultPadding
            spacing: 12
            Text { objectName: "speedLabel"; text: root.playback.texts.speedLabel; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
            SegmentedChoice {
                objectName: "speedChoice"
                evenWidth: 320
                choices: root.playback.speeds
                selected: String(root.playback.selectedSpeed)
                onChosen: (value) => root.playback.applySpeed(Number(value))
            }
            Item { Layout.fillWidth: true }
        }
    }
}
