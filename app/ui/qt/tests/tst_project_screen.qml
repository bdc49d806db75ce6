import QtQuick
import QtTest
import Quarnel

// The project screen signed in, over a root holding "Shop" and "Banking", none open.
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
        name: "ProjectScreen"
        when: windowShown

        function type(text) {
            for (let i = 0; i < text.length; ++i) keyClick(text.charAt(i) === " " ? Qt.Key_Space : text.charAt(i))
        }

        function test_1_landingShowsTheLogoAndThreeActionsWithTheirGlyphs() {
            compare(projectScreen.face, "actions")
            verify(fixture.calls().indexOf("shown") >= 0)
            verify(find(screen, "logo").visible)
            // The header is one stack at the platform's default spacing: the logo, then the
            // actions' row; the landing's spaces above and below it centre it.
            const logo = find(screen, "logo"), toolbar = find(screen, "toolbar")
            compare(toolbar.mapToItem(screen, 0, 0).y - logo.mapToItem(screen, 0, logo.height).y, Theme.defaultSpacing)
            verify(find(screen, "landingSpacerTop").visible && find(screen, "landingSpacerBottom").visible)
            compare(find(screen, "workRow").visible, false)
            for (const kind of ["newProject", "openProject", "settings"]) {
                const action = find(screen, "action-" + kind)
                verify(action, kind)
                compare(action.width, 115)
                // A symbol without a mapping would draw nothing.
                const glyph = find(action, "glyph")
                verify(glyph.text !== "", kind)
                // Centred in its circle; the name runs along the rim below it.
                verify(Math.abs(glyph.x + glyph.width / 2 - action.width / 2) <= 0.5, kind + " x " + glyph.x)
                verify(Math.abs(glyph.y + glyph.height / 2 - action.height / 2) <= 0.5, kind + " y " + glyph.y)
            }
        }

        // On the landing a glyph is white at 75 % in the thin weight, and stays so under the
        // pointer; the open-project popover hangs under its button with its 300 × 200 content
        // inside the default margin, and Escape closes it.
        function test_1b_landingGlyphsAndTheOpenPopoverUnderItsButton() {
            // The screen lies in the glass panel, rounded 20, with no tint of its own.
            const panel = find(screen, "projectPanel")
            compare(panel.cornerRadius, 20)
            compare(panel.hasTint, false)
            verify(panel.drawsSurface)
            compare(Qt.size(panel.width, panel.height), Qt.size(screen.width, screen.height))
            const action = find(screen, "action-openProject")
            const glyph = find(action, "glyph")
            const threeQuarters = c => c.r === 1 && c.g === 1 && c.b === 1 && Math.abs(c.a - 0.75) < 0.003
            verify(threeQuarters(glyph.color), "glyph " + glyph.color)
            compare(glyph.font.weight, 100)
            mouseMove(action, action.width / 2, action.height / 2)
            projectScreen.pointerEntered("openProject")
            verify(threeQuarters(glyph.color), "hovered glyph " + glyph.color)
            projectScreen.pointerExited("openProject")
            mouseClick(action)
            const popover = find(screen, "openProjectPopover")
            tryCompare(popover, "visible", true)
            compare(popover.width, 332)
            compare(popover.height, 232)
            const content = find(popover, "openProjectContent")
            compare(Qt.rect(content.x, content.y, content.width, content.height), Qt.rect(16, 16, 300, 200))
            // The three rows stand 20 apart as one stack, centred in that frame, not spread over it.
            const title = find(content, "openTitle"), picker = find(content, "openPickerRow"), buttons = find(content, "openButtonRow")
            const inContent = item => item.mapToItem(content, 0, 0)
            compare(inContent(picker).y - (inContent(title).y + title.height), 20)
            compare(inContent(buttons).y - (inContent(picker).y + picker.height), 20)
            const top = inContent(title).y, bottom = content.height - (inContent(buttons).y + buttons.height)
            verify(Math.abs(top - bottom) <= 1, top + " above, " + bottom + " below")
            compare(inContent(title).x, 0)
            const below = action.mapToItem(screen, action.width / 2, action.height)
            const at = popover.mapToItem(screen, popover.width / 2, 0)
            compare(at.x, below.x)
            compare(at.y, below.y + 8)
            keyClick(Qt.Key_Escape)
            tryCompare(popover, "visible", false)
        }

        function test_2_aNewProjectIsCreatedWithItsNameAsTyped() {
            mouseClick(find(screen, "action-newProject"))
            const popover = find(screen, "newProjectPopover")
            tryCompare(popover, "visible", true)
            compare(popover.width, 300)
            compare(popover.height, 200)
            // Inside the fixed frame the padded stack takes its own height, centred; the field
            // has the default padding above and below it besides the stack's 20.
            const stack = find(popover, "nameDialogStack")
            compare(stack.height, stack.implicitHeight)
            verify(stack.height < popover.height - 32, "sized by its content: " + stack.height)
            fuzzyCompare(stack.y, (popover.height - stack.height) / 2, 0.5)
            compare([stack.x, stack.width], [16, popover.width - 32])
            const nameTitle = find(popover, "nameDialogTitle"), field = find(popover, "nameField")
            compare(field.y - (nameTitle.y + nameTitle.height), 20 + Theme.defaultPadding)
            // It hangs under its button, as the open-project popover does.
            const action = find(screen, "action-newProject")
            const below = action.mapToItem(screen, action.width / 2, action.height)
            const at = popover.mapToItem(screen, popover.width / 2, 0)
            compare(at.x, below.x)
            compare(at.y, below.y + 8)
            const create = find(popover, "confirmButton")
            // The window's own dark controls, not the toolkit's light buttons: the prominent one
            // in the accent, Cancel a faint fill.
            compare(Qt.colorEqual(create.background.color, ComponentLooks.accent), true)
            verify(find(popover, "cancelButton").background.color.a < 0.5)
            mouseClick(create)  // nothing happens without a name
            verify(popover.visible)
            compare(projectScreen.face, "actions")
            mouseClick(find(popover, "nameField"))
            keyClick(Qt.Key_Return)  // an empty name keeps the sheet, Return or not
            verify(popover.visible)
            type(" Lab ")
            keyClick(Qt.Key_Return)  // Return confirms, as a desktop sheet's default button
            tryCompare(projectScreen, "face", "project")
            compare(projectScreen.projectName, " Lab ")
            compare(popover.visible, false)
            compare(fixture.projectFolders(), [" Lab ", "Banking", "Shop"])
            verify(find(screen, "workRow").visible)
            compare(find(screen, "logo").visible, false)
            // The name in the heavy (not the black) monospaced face at 30.
            const name = find(screen, "projectName")
            compare(name.text, " Lab ")
            compare(name.font.pixelSize, 30)
            compare(name.font.weight, Font.ExtraBold)
            // The toolbar's compact row: name, project settings, scheduler, then the actions.
            const kinds = projectScreen.toolbarItems.map(item => item.kind)
            compare(kinds, ["projectName", "projectSettings", "testScheduler", "spacer", "newProject", "openProject", "settings"])
            for (const item of projectScreen.toolbarItems) {
                if (!item.hasIcon) continue
                const action = find(screen, "action-" + item.kind), glyph = find(action, "glyph")
                verify(glyph.text !== "", item.symbol)
                // The bare glyph at 25, in no fixed frame of its own.
                compare(glyph.size, 25, item.kind)
                compare(Qt.size(action.width, action.height), Qt.size(glyph.implicitWidth, glyph.implicitHeight), item.kind)
            }
            // With a project open there are no centring spaces: the header stands at the top.
            compare(find(screen, "landingSpacerTop").visible, false)
            compare(find(screen, "landingSpacerBottom").visible, false)
        }

        // Beside the editor's glass the device preview stands bare, with no panel of its own,
        // at its ideal width (here the "no device" text and its padding), the editor taking
        // the rest of the row.
        function test_2a_theDevicePreviewStandsBareAtItsIdealWidth() {
            verify(find(screen, "workRow").visible)
            const preview = find(screen, "devicePreview")
            const editor = find(screen, "editorPanel")
            verify(preview !== null && editor !== null)
            // Nothing is drawn under it: no glass, no fill, no edge.
            const drawn = []
            for (let i = 0; i < preview.children.length; ++i) {
                const child = preview.children[i]
                if (child.color !== undefined && child.radius !== undefined || child.cornerRadius !== undefined) drawn.push(child)
            }
            compare(drawn.length, 0, "a surface under the preview")
            compare(preview.cornerRadius, undefined)
            const text = find(preview, "noPaneText")
            verify(text.visible)
            compare(preview.width, text.implicitWidth + 32)
            const row = editor.parent
            fuzzyCompare(editor.width + row.spacing + preview.width, row.width, 0.5)
        }

        function test_3_aCancelledNameIsNotKeptForTheNextDialog() {
            mouseClick(find(screen, "action-newProject"))
            const popover = find(screen, "newProjectPopover")
            tryCompare(popover, "visible", true)
            type("Scratch")
            compare(popover.name, "Scratch")
            mouseClick(find(popover, "cancelButton"))
            tryCompare(popover, "visible", false)
            compare(fixture.projectFolders(), [" Lab ", "Banking", "Shop"])
            compare(projectScreen.projectName, " Lab ")
            mouseClick(find(screen, "action-newProject"))
            tryCompare(popover, "visible", true)
            compare(popover.name, "")
            // Escape cancels as the button does: nothing made, the name not kept.
            type("Scratch")
            keyClick(Qt.Key_Escape)
            tryCompare(popover, "visible", false)
            compare(fixture.projectFolders(), [" Lab ", "Banking", "Shop"])
            mouseClick(find(screen, "action-newProject"))
            tryCompare(popover, "visible", true)
            compare(popover.name, "")
            keyClick(Qt.Key_Enter)  // the keypad's Enter with no name: the sheet stays
            verify(popover.visible)
            mouseClick(find(popover, "cancelButton"))
        }

        function test_4_openingAChosenProjectLoadsIt() {
            mouseClick(find(screen, "action-openProject"))
            const popover = find(screen, "openProjectPopover")
            tryCompare(popover, "visible", true)
            compare(projectScreen.openProjectEntries.map(entry => entry.title), ["Choose...", " Lab ", "Banking", "Shop"])
            const open = find(popover, "openButton")
            compare(open.enabled, false)
            compare(Qt.colorEqual(open.background.color, ComponentLooks.accent), true)
            mouseClick(find(popover, "projectMenu"))
            const banking = find(popover, "projectEntry-Banking")
            tryVerify(() => banking.y > 0)  // the opened menu is laid out
            mouseClick(banking)
            compare(projectScreen.openProjectSelection, "Banking")
            compare(open.enabled, true)
            mouseClick(open)
            compare(popover.visible, false)
            tryCompare(projectScreen, "projectName", "Banking", 5000)
            tryCompare(find(screen, "loadingOverlay"), "visible", false, 5000)
        }

        // With a project open the toolbar's bare symbols are full white and say what they
        // open in the window's dark help tag; the loading card stacks its spinner above its text.
        function test_4b_toolbarHelpTextsAndTheLoadingCard() {
            for (const c of [{kind: "projectSettings", help: "Project Settings"}, {kind: "testScheduler", help: "Test Scheduler"}]) {
                const action = find(screen, "action-" + c.kind)
                verify(action, c.kind)
                compare(Qt.colorEqual(find(action, "glyph").color, Qt.rgba(1, 1, 1, 1)), true)
                let tip = null
                for (let i = 0; i < action.data.length; ++i) if (action.data[i].objectName === "actionHelp") tip = action.data[i]
                verify(tip, c.kind)
                mouseMove(action, action.width / 2, action.height / 2)
                tryCompare(tip, "visible", true)
                compare(tip.text, c.help)
                compare(Qt.colorEqual(tip.background.color, Theme.tooltipFill), true)
                mouseMove(screen, 5, screen.height - 5)
                tryCompare(tip, "visible", false)
            }
            const stack = find(screen, "loadingStack")
            verify(stack, "the card was made by the load")
            const spinner = find(stack, "loadingSpinner"), text = find(stack, "loadingText")
            verify(spinner.y + spinner.height <= text.y)
            compare(text.y - (spinner.y + spinner.height), 14)
            // The spinner stands on whole pixels, so the two centres may be half a pixel apart.
            fuzzyCompare(spinner.x + spinner.width / 2, text.x + text.width / 2, 0.5)
        }

        function test_5_theAccountPanelOpensOverTheLandingAndClosesByItsBackdrop() {
            mouseClick(find(screen, "action-settings"))
            const panel = find(screen, "accountPanel")
            verify(panel)
            compare(find(panel, "accountEmail").text, "demo@quarnel.test")
            compare(fixture.calls().filter(call => call === "account shown").length, 1)
            // The host lists every overlay in its order; only the shown ones are drawn.
            compare(projectScreen.overlays.length, 10)
            const account = () => projectScreen.overlays.find(o => o.kind === "account")
            compare(account().shown, true)
            compare(projectScreen.overlays.map(o => o.kind).indexOf("account"), 4)
            // A click inside the panel keeps it; one on the backdrop closes it.
            mouseClick(find(panel, "modalPanel"), 10, 10)
            verify(find(screen, "accountPanel"))
            mouseClick(screen, 5, 5)
            tryVerify(() => find(screen, "accountPanel") === null)
            compare(account().shown, false)
        }

        // A modal closed by its backdrop is not destroyed on the spot: it zooms back to 0.95 and
        // fades out over the quick ease-in-out, still showing what it showed and taking no
        // click, while a modal opened meanwhile comes in at once.
        function test_5b_aModalClosedByItsBackdropLeavesWithItsMotion() {
            failOnWarning(/TypeError|ReferenceError/)
            mouseClick(find(screen, "action-settings"))
            const panel = find(screen, "accountPanel")
            tryVerify(() => panel.settled, 3000)
            const email = find(panel, "accountEmail").text
            const seen = []
            const note = () => seen.push({ opacity: panel.opacity, scale: panel.stage.scale })
            panel.opacityChanged.connect(note)
            panel.stage.scaleChanged.connect(note)
            mouseClick(screen, 5, 5)
            compare(projectScreen.overlays.find(o => o.kind === "account").shown, false)
            compare(find(screen, "accountPanel"), panel, "still drawn as it leaves")
            compare(find(panel, "accountEmail").text, email)
            projectScreen.openCostDashboard()
            const dashboard = find(screen, "costDashboardModal")
            verify(dashboard, "the dashboard does not wait for the panel to leave")
            verify(find(screen, "accountPanel") !== null)
            tryVerify(() => dashboard.opening.progress > 0 && panel.opacity > 0, 1000, "both move at once")
            tryVerify(() => find(screen, "accountPanel") === null, 2000)
            verify(seen.some((v) => v.opacity > 0 && v.opacity < 1), JSON.stringify(seen))
            verify(seen.some((v) => v.scale > ComponentLooks.modal.enterScale && v.scale < 1), JSON.stringify(seen))
            fuzzyCompare(seen[seen.length - 1].scale, ComponentLooks.modal.enterScale, 1e-6)
            // The dashboard's header close leaves the same way.
            tryVerify(() => dashboard.settled, 3000)
            const closing = []
            dashboard.opacityChanged.connect(() => closing.push(dashboard.opacity))
            mouseClick(find(dashboard, "modalClose"))
            compare(find(screen, "costDashboardModal"), dashboard)
            tryVerify(() => find(screen, "costDashboardModal") === null, 2000)
            verify(closing.some((o) => o > 0 && o < 1), JSON.stringify(closing))
        }

        // The loading card stands above every modal and takes every click while it shows: a
        // modal open as a project starts loading is drawn beneath it and its clicks reach the
        // card.
        function test_5c_theLoadingCardStandsAboveTheModals() {
            projectScreen.activate("openProject")
            projectScreen.activate("settings")
            const panel = find(screen, "accountPanel")
            verify(panel)
            compare(projectScreen.openProjectDialogShown, true)
            projectScreen.selectProject("Shop")
            compare(projectScreen.openProjectSelection, "Shop")
            projectScreen.openSelectedProject()
            const loading = find(screen, "loadingOverlay")
            tryVerify(() => loading.visible, 5000, "the load shows its card")
            const host = find(screen, "overlayHost")
            verify(loading.z > host.z, "card " + loading.z + ", modals " + host.z)
            // A click on the modal's backdrop while the card shows (fading out included) reaches
            // the card, not the modal.
            verify(loading.visible)
            mouseClick(screen, 5, 5)
            compare(projectScreen.overlays.find(o => o.kind === "account").shown, true)
            tryCompare(projectScreen, "projectName", "Shop", 5000)
            tryCompare(loading, "visible", false, 5000)
            projectScreen.dismissOverlay("account")
            tryVerify(() => find(screen, "accountPanel") === null, 2000)
        }

        function test_6_theAccountPanelSplitsIntoTwoColumnsAt820() {
            // A 1200-wide window gives an 864-wide panel, a 1100-wide one 792.
            // At the threshold: a panel of exactly 820 splits, one of 819 does not. The panel's
            // size follows the window alone, never its content that fills it.
            failOnWarning(/Binding loop/)
            const cases = [{ width: 1200, twoColumns: true }, { width: 1100, twoColumns: false },
                           { width: 820 / 0.72, twoColumns: true, panel: 820 }, { width: 819 / 0.72, twoColumns: false, panel: 819 }]
            for (const c of cases) {
                root.width = c.width
                mouseClick(find(screen, "action-settings"))
                const panel = find(screen, "accountPanel")
                compare(panel.twoColumns, c.twoColumns, "width " + c.width)
                if (c.panel !== undefined) fuzzyCompare(panel.panel.width, c.panel, 0.001)
                const support = find(panel, "contactSupportCard").mapToItem(panel, 0, 0)
                const agents = find(panel, "agentIntegrationCard").mapToItem(panel, 0, 0)
                if (c.twoColumns) {
                    verify(support.x < agents.x)
                    compare(support.y, agents.y)
                } else {
                    compare(support.x, agents.x)
                    verify(agents.y < support.y)  // support last
                    // The cloud backups lead the single column.
                    verify(find(panel, "cloudBackupsCard").mapToItem(panel, 0, 0).y < agents.y)
                }
                mouseClick(find(panel, "modalClose"))
                tryVerify(() => find(screen, "accountPanel") === null)
            }
            root.width = 1200
        }

        // The panel's texts in the styles its layout names: the body style for the status line,
        // the cards' explanations, their buttons and Sign Out; the cards' titles in the headline.
        function test_6a_theAccountPanelsTextsTakeTheirNamedStyles() {
            mouseClick(find(screen, "action-settings"))
            const panel = find(screen, "accountPanel")
            verify(panel)
            for (const name of ["accountActive", "supportMessage", "agentsMessage", "configureLabel", "supportAddress", "signOutLabel"])
                compare(find(panel, name).font.pixelSize, Theme.bodySize, name)
            compare(find(panel, "accountActiveMark").size, Theme.bodySize)
            compare(find(panel, "accountActiveMark").width, 8)
            compare(find(find(panel, "agentIntegrationCard"), "cardTitle").font.pixelSize, Theme.headlineSize)
            compare(find(panel, "modalTitle").font.pixelSize, Theme.title2Size)
            // The header's and the sign-out's dividers: the platform's, over white at 10 %,
            // inset 16 and 32.
            for (const [name, inset] of [["accountHeaderDivider", 16], ["accountSignOutDivider", 32]]) {
                const backing = find(panel, name)
                verify(backing !== null, name)
                verify(Qt.colorEqual(backing.color, Qt.rgba(1, 1, 1, 0.1)), name + " " + backing.color)
                verify(Qt.colorEqual(backing.children[0].color, Theme.divider), name)
                compare(backing.height, Theme.dividerThickness, name)
                compare(backing.x, inset, name)
                compare(backing.parent.width - backing.width, 2 * inset, name)
            }
            mouseClick(find(panel, "modalClose"))
            tryVerify(() => find(screen, "accountPanel") === null)
        }

        function test_6b_theAccountPanelOpensTheGlobalCostDashboard() {
            mouseClick(find(screen, "action-settings"))
            const panel = find(screen, "accountPanel")
            verify(panel)
            const open = find(panel, "openCostDashboard")
            verify(open.visible)
            mouseClick(open)
            tryVerify(() => find(screen, "accountPanel") === null)
            tryVerify(() => find(screen, "costDashboardModal") !== null)
            projectScreen.dismissOverlay("costDashboard")
            tryVerify(() => find(screen, "costDashboardModal") === null)
        }

        function test_7_signOutClosesThePanelAndReturnsToTheForm() {
            const form = find(screen, "accountAuthForm")
            compare(form.visible, false)
            // The form comes in over the header's 0.3 s ease, from 95 % of its size and faded.
            compare(form.motion.enterMs, 300)
            compare(form.motion.leaveMs, 300)
            compare(form.motion.enterEasing, Easing.InOutQuad)
            const seen = []
            const note = () => seen.push({ scale: form.scale, opacity: form.opacity })
            form.opacityChanged.connect(note)
            // The toolbar row goes over the same ease, fading with the actions it showed.
            const toolbar = find(screen, "toolbar")
            const leaving = record(toolbar, "opacity", () => ({ opacity: toolbar.opacity, visible: toolbar.visible,
                                                                 drawsActions: find(toolbar, "action-settings") !== null }))
            mouseClick(find(screen, "action-settings"))
            mouseClick(find(find(screen, "accountPanel"), "signOutButton"))
            tryVerify(() => find(screen, "accountPanel") === null)
            verify(fixture.calls().indexOf("sign out") >= 0)
            // The project stays open in the model, under the sign-in form.
            tryCompare(projectScreen, "face", "signInOverProject")
            verify(form.visible)
            // The project is still open: the header takes the top, with no centring spaces.
            compare(find(screen, "landingSpacerTop").visible, false)
            compare(find(screen, "landingSpacerBottom").visible, false)
            tryCompare(form, "opacity", 1)
            form.opacityChanged.disconnect(note)
            compare(form.scale, 1)
            verify(seen.some(s => s.opacity > 0.1 && s.opacity < 0.9 && s.scale > 0.95 && s.scale < 1), JSON.stringify(seen))
            tryCompare(toolbar, "visible", false)
            leaving.stop()
            verify(leaving.seen.some(s => s.opacity > 0.1 && s.opacity < 0.9 && s.visible && s.drawsActions), JSON.stringify(leaving.seen))
        }
        // Everything `read` gives each time `item` changes `property`, until the returned stop.
        function record(item, property, read) {
            const seen = []
            const note = () => seen.push(read())
            item[property + "Changed"].connect(note)
            return { seen: seen, stop: () => item[property + "Changed"].disconnect(note) }
        }

        // Under the pointer a landing action lifts on the lift spring (0.35 s, damping 0.75):
        // caught part-way, its scale, opacity, highlight and shadow are all between rest and
        // lift by the same share, and the spring swings past its end as the design's does. Its
        // highlight follows the pointer on the quicker interactive spring, and stays where the
        // pointer left as it fades. The rim label moves a point out and grows from 11-point
        // semibold to 13-point bold on the label spring, with its turn.
        function test_1c_aLandingActionLiftsAndItsLabelGrowsOnTheirSprings() {
            compare([Theme.liftSpring.response, Theme.liftSpring.dampingFraction], [0.35, 0.75])
            compare([Theme.followSpring.response, Theme.followSpring.dampingFraction], [0.12, 0.8])
            compare([Theme.glowFollowSpring.response, Theme.glowFollowSpring.dampingFraction], [0.15, 0.8])
            const action = find(screen, "action-newProject")
            const rim = find(action, "rimLabel")
            mouseMove(screen, 5, 5)
            tryCompare(action, "lift", 0)
            compare(action.scale, 1)
            fuzzyCompare(action.opacity, 0.65, 0.001)
            fuzzyCompare(rim.radius, 51.5, 0.001)
            compare([rim.fontSize, rim.fontWeight], [11, Font.DemiBold])
            const highlight = find(action, "hoverHighlight"), shadow = action.children[0].item
            const lifting = record(action, "lift", () => ({
                lift: action.lift, scale: action.scale, opacity: action.opacity,
                strength: highlight ? highlight.strength : null, shadow: shadow ? shadow.radius : null }))
            const growing = record(rim, "radius", () => ({ radius: rim.radius, size: rim.fontSize, weight: rim.fontWeight }))
            mouseMove(action, action.width * 0.75, action.height * 0.5)
            tryVerify(() => action.lifted && Math.abs(action.lift - 1) < 0.001, 3000)
            tryVerify(() => Math.abs(rim.radius - 52.5) < 0.01 && Math.abs(rim.fontSize - 13) < 0.01, 3000)
            lifting.stop(); growing.stop()
            const midway = lifting.seen.filter(s => s.lift > 0.2 && s.lift < 0.8)
            verify(midway.length > 0, JSON.stringify(lifting.seen))
            for (const s of midway) {
                fuzzyCompare(s.scale, 1 + 0.05 * s.lift, 1e-6)
                fuzzyCompare(s.opacity, 0.65 + 0.35 * s.lift, 1e-6)
                if (s.strength !== null) fuzzyCompare(s.strength, 0.12 * s.lift, 1e-6)
                if (s.shadow !== null) fuzzyCompare(s.shadow, 6 + 10 * s.lift, 1e-6)
            }
            verify(lifting.seen.some(s => s.lift > 1.01), "the lift overshoots: " + JSON.stringify(lifting.seen))
            verify(growing.seen.some(s => s.radius > 51.7 && s.radius < 52.3 && s.size > 11.4 && s.size < 12.6), JSON.stringify(growing.seen))
            verify(growing.seen.some(s => s.weight > Font.DemiBold + 10 && s.weight < Font.Bold - 10), JSON.stringify(growing.seen))
            compare(find(rim, "rimGlyph").font.weight, Font.Bold)
            compare(find(rim, "rimGlyph").font.pixelSize, 13)
            // The characters stand at the label's radius from the circle's centre.
            const glyph = find(rim, "rimGlyph")
            fuzzyCompare(Math.hypot(glyph.x + glyph.width / 2, glyph.y + glyph.height / 2), 52.5, 0.01)

            // The highlight's centre follows the pointer, part-way on its spring.
            // (The pointer's place in the action's own coordinates moved as the action grew.)
            tryVerify(() => Math.abs(action.highlightX - action.pointer.x) < 0.002, 2000)
            const following = record(action, "highlightX", () => action.highlightX)
            mouseMove(action, action.width * 0.25, action.height * 0.5)
            tryVerify(() => Math.abs(action.highlightX - action.pointer.x) < 0.002, 2000)
            following.stop()
            verify(following.seen.some(x => x > 0.35 && x < 0.65), JSON.stringify(following.seen))
            if (highlight) fuzzyCompare(highlight.centre.x, action.highlightX, 1e-6)
            // Leaving: it settles at rest and the highlight fades where the pointer left.
            const leftAt = action.pointer.x
            mouseMove(screen, 5, 5)
            tryCompare(action, "lift", 0)
            fuzzyCompare(action.highlightX, leftAt, 0.002)
            tryVerify(() => Math.abs(rim.radius - 51.5) < 0.01, 3000)
        }

        // The logo's glow follows the pointer on its interactive spring (0.15 s) and fades in over
        // 0.4 s, both caught part-way.
        function test_1d_theLogoGlowFollowsThePointerAndFadesIn() {
            const glow = find(screen, "logoHoverGlow")
            mouseMove(screen, 5, 5)
            tryCompare(glow, "shown", 0)
            const fading = record(glow, "shown", () => glow.shown)
            mouseMove(glow, glow.width * 0.5, glow.height * 0.5)
            tryCompare(glow, "shown", 1)
            fading.stop()
            verify(fading.seen.some(v => v > 0.1 && v < 0.9), JSON.stringify(fading.seen))
            tryVerify(() => Math.abs(glow.followX - glow.pointer.x) < 0.002, 2000)
            const following = record(glow, "followX", () => glow.followX)
            mouseMove(glow, glow.width * 0.9, glow.height * 0.5)
            tryVerify(() => Math.abs(glow.followX - glow.pointer.x) < 0.002, 2000)
            following.stop()
            verify(following.seen.some(x => x > 0.6 && x < 0.8), JSON.stringify(following.seen))
            // The glow's shape is the pointer's as it follows: at the centre it is whole.
            mouseMove(glow, glow.width * 0.5, glow.height * 0.5)
            tryVerify(() => Math.abs(glow.followX - glow.pointer.x) < 0.002 && Math.abs(glow.followY - glow.pointer.y) < 0.002, 2000)
            fuzzyCompare(glow.shape.intensity, 1, 0.01)
            mouseMove(screen, 5, 5)
            tryCompare(glow, "shown", 0)
        }
    }
}
