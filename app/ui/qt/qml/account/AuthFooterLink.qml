import QtQuick
import Quarnel

// The prompt under a form with its link ("Don't have an account?" "Create Account").
Row {
    id: footer
    property string leading
    property string actionTitle
    signal clicked()
    spacing: 4
    Text { text: footer.leading; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
    AuthLinkButton { objectName: footer.objectName + "Link"; title: footer.actionTitle; onClicked: footer.clicked() }
}
