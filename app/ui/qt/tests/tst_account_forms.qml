import QtQuick
import QtTest
import Quarnel

// The account forms of a signed-out window against the loopback backend through the real auth
// manager: the forgotten-password steps, sign-up with its code step, and a sign-in refused for
// an unconfirmed address going to that code step.
Item {
    id: root
    readonly property AccountFormsModel account: WindowModels.account
    readonly property ProjectScreenModel projectScreen: WindowModels.projectScreen
    width: 1200; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    // A field where the view tree switches glass off.
    Component {
        id: switchedOffFieldOf
        Item {
            width: 300; height: 100
            readonly property bool glassSwitch: false
            readonly property alias field: field
            AuthField { id: field; width: 300; label: "Email"; systemImage: "envelope" }
        }
    }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "AccountForms"
        when: windowShown
        readonly property string signInRoute: "POST AWSCognitoIdentityProviderService.InitiateAuth"

        function type(text) {
            for (let i = 0; i < text.length; ++i) keyClick(text.charAt(i) === " " ? Qt.Key_Space : text.charAt(i))
        }
        // The form eases to the height of its new step; a person clicks once it has settled.
        function settle() {
            const form = find(screen, "accountAuthForm")
            tryVerify(() => Math.abs(form.height - form.current.implicitHeight) < 0.5
                            && Math.abs(form.width - form.current.implicitWidth) < 0.5)
        }
        function click(name) {
            settle()
            const item = find(screen, name)
            verify(item, name)
            mouseClick(item)
        }
        function fill(name, text) {
            settle()
            const input = find(screen, name + "Input")
            verify(input, name)
            mouseClick(input)
            input.selectAll()
            keyClick(Qt.Key_Backspace)
            type(text)
        }
        // A step is made the first time it is shown: one not made yet is not shown.
        function shown(name) {
            const item = find(screen, name)
            return item !== null && item.visible
        }
        function bannerText(name) { return find(find(screen, name), "errorText").text }
        function requirementsMet(checklist) {
            const rows = []
            for (const id of ["length", "digit", "lowercase"]) rows.push(find(find(screen, checklist), "requirement-" + id).met)
            return rows
        }

        // The form's fields lie on the glass material (white at 5 %, radius 10) under their ring,
        // with no edge of the material's own; where glass is off, that tint flat.
        function test_0a_theFieldsLieOnTheGlassMaterialUnderTheirRing() {
            settle()
            for (const name of ["loginEmail", "loginPassword"]) {
                const field = find(screen, name)
                const surface = find(field, "authFieldSurface")
                verify(surface, name)
                verify(surface.glassEnabled, name)
                const glass = find(surface, "glassSurface")
                verify(glass.visible, name)
                compare(glass.cornerRadius, 10)
                verify(Qt.colorEqual(glass.tint, Qt.rgba(1, 1, 1, 0.05)), name)
                compare(find(glass, "glassFlat").border.width, 0)
                const ring = find(surface, "authFieldRing")
                compare([ring.radius, ring.border.width, ring.color.a], [10, 1, 0])
                verify(Qt.colorEqual(ring.border.color, Qt.rgba(1, 1, 1, 0.18)), name)
                compare(find(field, "authFieldPlaceholder").parent.leftPadding, 12)
            }
            const off = createTemporaryObject(switchedOffFieldOf, root)
            const surface = find(off.field, "authFieldSurface")
            verify(!find(surface, "glassSurface").visible)
            const flat = find(surface, "materialFlat")
            verify(flat.visible)
            verify(Qt.colorEqual(flat.color, Qt.rgba(1, 1, 1, 0.05)))
            compare(flat.radius, 10)
        }

        function test_1_returnWithAnIncompleteFormSendsNothing() {
            fill("loginEmail", "ada@example")
            fill("loginPassword", "correct horse 1")
            const before = fixture.backendCount(signInRoute)
            keyClick(Qt.Key_Return)
            fill("loginEmail", "ada@example.com")
            fill("loginPassword", "seven77")
            keyClick(Qt.Key_Return)
            compare(find(screen, "signInButton").enabled, false)
            wait(50)
            compare(fixture.backendCount(signInRoute), before)
            compare(projectScreen.face, "signIn")
        }

        // The forms' titles in the title-2 style; the error box a faint wash of the red its text is in.
        function test_0_titlesAndTheErrorBoxTakeTheirNamedLooks() {
            const title = find(find(screen, "signInStep"), "headerTitle")
            compare(title.text, "Welcome")
            compare(title.font.pixelSize, Theme.title2Size)
            compare(title.font.weight, Font.DemiBold)
            verify(Qt.colorEqual(find(screen, "signInError").color, Theme.at(Theme.red, 0.1)))
        }

        function test_2_aForgottenPasswordGoesThroughTheFourSteps() {
            fill("loginPassword", "wrong pass")
            click("signInButton")
            tryVerify(() => find(screen, "signInError").visible)
            // "Forgot Password?" leaves the banner empty and keeps the address.
            click("forgotPassword")
            verify(shown("resetRequestStep"))
            verify(!shown("signInStep"))
            compare(find(screen, "resetEmailInput").text, "ada@example.com")
            compare(find(screen, "resetRequestError").visible, false)
            click("resetEmailInput")
            keyClick(Qt.Key_Return)
            tryVerify(() => shown("codeEntryStep"))
            compare(find(find(screen, "codeEntryStep"), "headerEmail").text, "ada@example.com")

            const button = find(screen, "resetPasswordButton")
            // Any characters in any number are taken; the button waits for the form.
            fill("resetCode", "abcdefghi")
            compare(account.resetCode, "abcdefghi")
            verify(!shown("newPasswordChecklist"))
            fill("newPassword", "a")
            verify(shown("newPasswordChecklist"))
            compare(requirementsMet("newPasswordChecklist"), [false, false, true])
            // A rule turning met eases its mark to green over 0.15 s; its row stays the same row.
            const digitRow = find(find(screen, "newPasswordChecklist"), "requirement-digit")
            const digitMark = find(digitRow, "requirementMark")
            fill("newPassword", "new password 2")
            compare(requirementsMet("newPasswordChecklist"), [true, true, true])
            compare(find(find(screen, "newPasswordChecklist"), "requirement-digit"), digitRow)
            verify(String(digitMark.color) !== String(Theme.green), "the mark does not jump to green")
            tryVerify(() => String(digitMark.color) === String(Theme.green), 1000)
            verify(!shown("newPasswordMismatch"))
            fill("confirmNewPassword", "new password")
            verify(shown("newPasswordMismatch"))
            compare(button.enabled, false)
            type(" 2")
            verify(!shown("newPasswordMismatch"))
            verify(button.enabled)
            // A wrong code is refused in the sentence its message gives (the exception's name
            // alone, in "__type", decides nothing).
            settle()
            mouseClick(button)
            tryCompare(root, "codeError", "We couldn't sign you in right now. Please try again. If this keeps happening, contact support.")
            fill("resetCode", fixture.backendCode())
            settle()
            mouseClick(button)
            tryVerify(() => shown("resetDoneStep"))
            compare(find(screen, "resetDoneTitle").font.pixelSize, Theme.title2Size)
            // The desktop's own spinner at its regular size, scaled to 0.8, turning.
            const spinner = find(screen, "resetDoneSpinner")
            compare([spinner.width, spinner.height, spinner.scale], [Theme.systemSpinnerSize, Theme.systemSpinnerSize, 0.8])
            verify(spinner.running === true)
            // The only way back: the sign-in step 2 s later, the address kept, the rest emptied.
            tryVerify(() => shown("signInStep"), 4000)
            compare(find(screen, "loginEmailInput").text, "ada@example.com")
            compare(account.resetCode, "")
            compare(account.newPassword, "")
            fill("loginPassword", "new password 2")
            keyClick(Qt.Key_Return)
            tryCompare(projectScreen, "face", "actions")
            projectScreen.signOut()
            tryCompare(projectScreen, "face", "signIn")
        }

        function test_3_backToSignInFromEitherResetStep() {
            fill("loginEmail", "ada@example.com")
            click("forgotPassword")
            click("backFromRequest")
            verify(shown("signInStep"))
            click("forgotPassword")
            click("sendResetCode")
            tryVerify(() => shown("codeEntryStep"))
            click("backFromCode")
            verify(shown("signInStep"))
            compare(find(screen, "loginEmailInput").text, "ada@example.com")
        }

        function test_4_signUpAsksForTheCodeAndReturnsToSignIn() {
            // The panel widens to the sign-up screen over the switch's ease, not at once.
            const form = find(screen, "accountAuthForm")
            settle()
            compare(form.width, 380)
            const widths = []
            const note = () => widths.push(form.width)
            form.widthChanged.connect(note)
            click("toSignUpLink")
            tryVerify(() => shown("signUpFormStep"))
            tryCompare(form, "width", 400)
            form.widthChanged.disconnect(note)
            verify(widths.some(w => w > 380 && w < 400), JSON.stringify(widths))
            const create = find(screen, "createAccountButton")
            fill("displayName", " A ")
            fill("signUpEmail", "grace@example.com")
            fill("signUpPassword", "a")
            verify(shown("signUpChecklist"))
            fill("signUpPassword", "abcdefg1")
            fill("confirmPassword", "abcdefg")
            verify(shown("signUpMismatch"))
            type("1")
            verify(!shown("signUpMismatch"))
            compare(create.enabled, false)  // a name of one character
            fill("displayName", "Grace")
            verify(create.enabled)
            click("confirmPasswordInput")
            keyClick(Qt.Key_Return)
            tryVerify(() => shown("confirmationStep"))
            compare(find(find(screen, "confirmationStep"), "headerEmail").text, "grace@example.com")

            const confirm = find(screen, "confirmAccountButton")
            for (const code of ["12345", "1234567"]) {
                fill("confirmationCode", code)
                compare(confirm.enabled, false, code)
            }
            fill("confirmationCode", "000000")
            verify(confirm.enabled)
            settle()
            mouseClick(confirm)
            tryCompare(root, "confirmationError", "We couldn't sign you in right now. Please try again. If this keeps happening, contact support.")
            const resends = fixture.backendCount("POST AWSCognitoIdentityProviderService.ResendConfirmationCode")
            click("resendCode")
            tryCompare(root, "resendCount", resends + 1)
            fill("confirmationCode", fixture.backendCode())
            keyClick(Qt.Key_Return)
            // Confirmed: back to signing in with the address typed on the form.
            tryVerify(() => shown("signInStep"))
            compare(find(screen, "loginEmailInput").text, "grace@example.com")
            compare(find(screen, "loginPasswordInput").text, "")
            fill("loginPassword", "abcdefg1")
            keyClick(Qt.Key_Return)
            tryCompare(projectScreen, "face", "actions")
            projectScreen.signOut()
            tryCompare(projectScreen, "face", "signIn")
        }

        function test_5_anUnconfirmedSignInGoesToTheCodeStep() {
            fill("loginEmail", "new@example.com")
            fill("loginPassword", "kept password 1")
            click("signInButton")
            tryVerify(() => shown("confirmationStep"))
            compare(find(find(screen, "confirmationStep"), "headerEmail").text, "new@example.com")
            compare(find(screen, "signInError").visible, false)
            tryVerify(() => find(screen, "resendCode").isDisabled === false)
            fill("confirmationCode", fixture.backendCode())
            click("confirmAccountButton")
            // Confirmed from a refused sign-in: signed in with the password kept there.
            tryCompare(projectScreen, "face", "actions")
        }
    }

    // Read through properties so tryCompare waits on them.
    readonly property string codeError: account.loginError !== undefined ? account.loginError : ""
    readonly property string confirmationError: account.signUpError !== undefined ? account.signUpError : ""
    property int resendCount: 0
    Timer { interval: 20; running: true; repeat: true
            onTriggered: root.resendCount = fixture.backendCount("POST AWSCognitoIdentityProviderService.ResendConfirmationCode") }
}
