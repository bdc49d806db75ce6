import QtQuick
import QtTest
import Quarnel

// A signed-out window: the logo and the sign-in form, and the actions once signed in.
Item {
    id: root
    width: 1200; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "SignIn"
        when: windowShown

        function type(text) {
            for (let i = 0; i < text.length; ++i) keyClick(text.charAt(i) === " " ? Qt.Key_Space : text.charAt(i))
        }

        function test_1_aWrongPasswordSaysSoAndASignInShowsTheActions() {
            compare(projectScreen.face, "signIn")
            compare(find(screen, "toolbar").visible, false)
            const button = find(screen, "signInButton")
            compare(button.enabled, false)
            mouseClick(find(screen, "email"))
            type("ada@example.com")
            mouseClick(find(screen, "password"))
            type("wrong")
            mouseClick(button)
            tryCompare(find(screen, "signInFailure"), "text", "Incorrect email or password.")
            compare(projectScreen.face, "signIn")
            const password = find(screen, "password")
            password.text = ""
            mouseClick(password)
            type("correct horse")
            keyClick(Qt.Key_Return)
            tryCompare(projectScreen, "face", "actions")
            compare(fixture.calls().filter(call => call.startsWith("sign in")), ["sign in ada@example.com", "sign in ada@example.com"])
            compare(find(screen, "signInForm").visible, false)
            verify(find(screen, "action-newProject").visible)
            // What was typed is gone, for the form a sign-out brings back.
            compare(find(screen, "email").text, "")
            compare(find(screen, "password").text, "")
        }
    }
}
