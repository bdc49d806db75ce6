import QtQuick
import QtTest
import Quarnel

// A signed-out window against the loopback backend: the logo and the sign-in screen, and the
// actions once signed in.
Item {
    id: root
    readonly property AccountFormsModel account: WindowModels.account
    readonly property ProjectScreenModel projectScreen: WindowModels.projectScreen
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
            mouseClick(find(screen, "loginEmailInput"))
            type("ada@example.com")
            mouseClick(find(screen, "loginPasswordInput"))
            type("wrong pass")
            verify(button.enabled)
            mouseClick(button)
            tryCompare(find(find(screen, "signInError"), "errorText"), "text", "Incorrect email or password.")
            compare(projectScreen.face, "signIn")
            const password = find(screen, "loginPasswordInput")
            mouseClick(password)
            password.selectAll()
            keyClick(Qt.Key_Backspace)
            compare(account.loginPassword, "")
            type("correct horse 1")
            // The three actions come in over the same ease, fading in where the form leaves.
            const toolbar = find(screen, "toolbar")
            const seen = []
            const note = () => seen.push(toolbar.opacity)
            toolbar.opacityChanged.connect(note)
            keyClick(Qt.Key_Return)
            tryCompare(projectScreen, "face", "actions")
            // The form leaves over the header's ease; it takes no input meanwhile.
            compare(find(screen, "accountAuthForm").enabled, false)
            tryCompare(find(screen, "accountAuthForm"), "visible", false)
            verify(find(screen, "action-newProject").visible)
            tryCompare(toolbar, "opacity", 1)
            toolbar.opacityChanged.disconnect(note)
            verify(seen.some(o => o > 0.1 && o < 0.9), JSON.stringify(seen))
            // A hidden field keeps no focus, so no caret blinks behind the landing.
            verify(!password.activeFocus)
        }

        function test_2_signingOutBringsBackAnEmptyForm() {
            projectScreen.signOut()
            tryCompare(projectScreen, "face", "signIn")
            compare(find(screen, "loginEmailInput").text, "")
            compare(find(screen, "loginPasswordInput").text, "")
            compare(find(screen, "signInError").visible, false)
        }
    }
}
