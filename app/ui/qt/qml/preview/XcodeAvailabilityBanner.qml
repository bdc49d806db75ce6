import QtQuick
import Quarnel

// The most fundamental Xcode tool the iOS side still lacks, with its one-click fix where this
// machine has one; nothing, and no room, once the tools are in place.
ContinuousRectangle {
    id: banner
    required property var looks
    required property var issue
    // The banner's fix button.
    signal fixRequested()
    readonly property bool shows: issue.shows
    visible: shows
    height: shows ? content.implicitHeight + 2 * looks.bannerPadding : 0
    radius: looks.bannerRadius
    color: Qt.rgba(looks.orange.r, looks.orange.g, looks.orange.b, looks.bannerFillOpacity)
    border.width: 1
    border.color: Qt.rgba(looks.orange.r, looks.orange.g, looks.orange.b, looks.bannerBorderOpacity)

    Row {
        id: content
        x: looks.bannerPadding; y: looks.bannerPadding
        width: banner.width - 2 * looks.bannerPadding
        spacing: looks.bannerSpacing
        Symbol { id: icon; name: "exclamationmark.triangle.fill"; size: looks.bodySize; color: looks.orange }
        Column {
            width: content.width - icon.width - (fix.visible ? fix.width + content.spacing : 0) - content.spacing
            spacing: looks.bannerTextSpacing
            Text {
                objectName: "xcodeBannerTitle"
                width: parent.width
                text: banner.issue.title
                wrapMode: Text.Wrap
                font.pixelSize: looks.bodySize
                font.weight: Font.DemiBold
                color: looks.orange
            }
            Text {
                objectName: "xcodeBannerBody"
                width: parent.width
                text: banner.issue.body
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
            }
        }
        ContinuousRectangle {
            id: fix
            objectName: "xcodeBannerFix"
            visible: banner.issue.hasAction
            width: fixLabel.implicitWidth + 2 * looks.bannerButtonPaddingH
            height: fixLabel.implicitHeight + 2 * looks.bannerButtonPaddingV
            radius: looks.bannerButtonRadius
            color: Qt.rgba(looks.orange.r, looks.orange.g, looks.orange.b, looks.bannerButtonFillOpacity)
            border.width: 1
            border.color: Qt.rgba(looks.orange.r, looks.orange.g, looks.orange.b, looks.bannerButtonBorderOpacity)
            Row {
                id: fixLabel
                anchors.centerIn: parent
                spacing: looks.bannerButtonSpacing
                Symbol { anchors.verticalCenter: parent.verticalCenter; name: banner.issue.actionIcon; size: looks.bannerButtonIconSize; color: looks.orange }
                Text { text: banner.issue.actionLabel; font.pixelSize: looks.bodySize; font.weight: Font.Medium; color: looks.orange }
            }
            MouseArea { anchors.fill: parent; onClicked: banner.fixRequested() }
        }
    }
}
