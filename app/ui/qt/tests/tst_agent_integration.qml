import QtQuick
import QtQuick.Layouts
import QtTest
import Quarnel

// The coding-client setup modal, opened from the account panel's "Configure" over the signed-in
// landing; the clients are stand-ins on the fixture's search path, the helper is the real
// quarnel-mcp and every run writes the clients' files in the fixture's home.
Item {
    id: root
    readonly property ProjectScreenModel projectScreen: WindowModels.projectScreen
    readonly property AgentIntegrationModel agentIntegration: WindowModels.agentIntegration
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
        name: "AgentIntegration"
        when: windowShown

        function openModal() {
            mouseClick(find(screen, "action-settings"))
            const panel = find(screen, "accountPanel")
            verify(panel)
            mouseClick(find(panel, "configureButton"))
            tryVerify(() => find(screen, "agentIntegrationModal") !== null)
            // The panel makes way for the modal.
            tryVerify(() => find(screen, "accountPanel") === null)
            return find(screen, "agentIntegrationModal")
        }
        function row(modal, agent) { return find(modal, "agentRow-" + agent) }
        function selected() { return agentIntegration.rows.filter(r => r.selected).map(r => r.agent) }
        function close(modal) {
            mouseClick(find(modal, "integrationCancel"))
            tryVerify(() => find(screen, "agentIntegrationModal") === null)
        }

        function cleanup() {
            integrationFixture.uninstallAll()
            integrationFixture.setHelperPresent(true)
            const open = find(screen, "agentIntegrationModal")
            if (open) {
                projectScreen.dismissOverlay("agentIntegration")
                tryVerify(() => find(screen, "agentIntegrationModal") === null)
            }
        }

        function test_1_noClientInstalledOffersNothingToSetUp() {
            const modal = openModal()
            compare(modal.panel.width, 480)
            compare(modal.panel.height, 520)
            compare(agentIntegration.rows.map(r => r.name), ["Cursor", "Claude Code", "Codex"])
            for (const agent of ["cursor", "claudeCode", "codex"]) {
                const r = row(modal, agent)
                compare(find(r, "agentBadgeText").text, "NOT INSTALLED", agent)
                verify(find(r, "agentDetail").text.startsWith("Install "), agent)
                compare(find(r, "agentSwitch").visible, false, agent)
                // On the control-background colour at 0.4; "circle.slash" at the row's body size.
                verify(Qt.colorEqual(r.color, Theme.at(Theme.controlBackground, 0.4)), agent + " row " + r.color)
                compare(find(r, "agentUnavailable").size, Theme.bodySize, agent)
                mouseClick(r, 5, 5)
            }
            compare(selected(), [])
            compare(find(modal, "setUpSelected").enabled, false)
            compare(find(modal, "helperMissing").visible, false)
            close(modal)
        }

        function test_2_installedClientsArePreselectedAndToggleOncePerClick() {
            integrationFixture.install("claude")
            integrationFixture.install("codex")
            const modal = openModal()
            compare(selected(), ["claudeCode", "codex"])
            const claude = row(modal, "claudeCode")
            compare(find(claude, "agentBadgeText").text, "READY")
            compare(find(claude, "agentDetail").text.endsWith(".claude.json"), true)
            compare(find(row(modal, "cursor"), "agentBadgeText").text, "NOT INSTALLED")
            // The client's symbol in the title-2 style, its name in the headline and its detail
            // in the body style.
            compare(find(claude, "agentSymbol").font.pixelSize, Theme.title2Size)
            compare(find(claude, "agentDetail").font.pixelSize, Theme.bodySize)
            compare(find(claude, "agentName").font.pixelSize, Theme.headlineSize)
            compare(find(claude, "agentName").font.weight, Font.Bold)
            // A click on the row outside its switch, and the switch itself, each toggle once.
            mouseClick(claude, 5, 5)
            compare(selected(), ["codex"])
            mouseClick(find(row(modal, "codex"), "agentSwitch"))
            compare(selected(), [])
            compare(find(modal, "setUpSelected").enabled, false)
            mouseClick(find(claude, "agentSwitch"))
            compare(selected(), ["claudeCode"])
            compare(find(modal, "setUpSelected").enabled, true)
            close(modal)
            // The next presentation starts afresh, with every installed client selected.
            openModal()
            compare(selected(), ["claudeCode", "codex"])
        }

        function test_3_aRunConfiguresTheChosenClientsAndSetUpMoreKeepsTheSelection() {
            integrationFixture.install("claude")
            integrationFixture.install("codex")
            const modal = openModal()
            mouseClick(find(modal, "setUpSelected"))
            compare(agentIntegration.phase, "running")
            verify(find(modal, "runningPhase").visible)
            tryCompare(agentIntegration, "phase", "results", 20000)
            compare(find(modal, "resultsTitle").text, "All Set")
            verify(find(modal, "tryHint").visible)
            // The hint is one text of two lines.
            compare(find(modal, "tryHintText").lineCount, 2)
            // Each client's steps on the control-background colour at 0.5, its mark at the body size.
            const box = find(modal, "stepsBox")
            verify(Qt.colorEqual(box.color, Theme.at(Theme.controlBackground, 0.5)), "steps box " + box.color)
            compare(find(modal, "clientMark").size, Theme.bodySize)
            compare(agentIntegration.results.map(r => r.name), ["Claude Code", "Codex"])
            for (const result of agentIntegration.results) {
                compare(result.steps.length, 4, result.name)
                compare(result.steps[3].detail, "initialize round-trip OK")
            }
            verify(integrationFixture.homeFile(".claude.json").indexOf("quarnel-mcp") >= 0)
            verify(integrationFixture.homeFile(".codex/config.toml").indexOf("[mcp_servers.quarnel]") >= 0)
            compare(integrationFixture.homeFile(".cursor/mcp.json"), "")

            mouseClick(find(modal, "setUpMore"))
            compare(agentIntegration.phase, "selecting")
            compare(selected(), ["claudeCode", "codex"])
            compare(find(row(modal, "claudeCode"), "agentBadgeText").text, "CONNECTED")
            compare(find(row(modal, "codex"), "agentBadgeText").text, "CONNECTED")
        }

        function findAll(item, name, into) {
            if (item.objectName === name && item.visible) into.push(item)
            for (let i = 0; i < item.children.length; ++i) findAll(item.children[i], name, into)
            return into
        }

        // The row's symbol is title-2, its texts body; a step's detail too long for two lines
        // loses its middle.
        function test_3b_theRowsAndResultsWearTheirLooksAndLongDetailsLoseTheirMiddle() {
            integrationFixture.install("codex")
            const modal = openModal()
            compare(find(row(modal, "codex"), "agentSymbol").size, Theme.title2Size)
            compare(find(row(modal, "codex"), "agentName").font.pixelSize, Theme.headlineSize)
            mouseClick(find(modal, "setUpSelected"))
            compare(find(modal, "integrationStatus").font.pixelSize, Theme.bodySize)
            tryCompare(agentIntegration, "phase", "results", 20000)
            const titles = findAll(modal, "stepTitle", [])
            verify(titles.length > 0 && titles.every(t => t.font.pixelSize === Theme.bodySize))
            const full = "initialize round-trip OK"
            const detail = findAll(modal, "stepDetail", []).find(d => d.text === full)
            verify(detail !== undefined, "the smoke test's detail")
            detail.Layout.maximumWidth = 80
            tryVerify(() => detail.width <= 80 && detail.text !== full)
            verify(detail.text.indexOf("\u2026") > 0, detail.text)
            verify(detail.text.startsWith(full[0]) && detail.text.endsWith(full[full.length - 1]), detail.text)
            verify(detail.lineCount <= 2)
            mouseClick(find(modal, "integrationDone"))
            tryVerify(() => find(screen, "agentIntegrationModal") === null)
        }

        function test_4_aFailedStepShowsSetupIssuesWithoutTheHint() {
            integrationFixture.install("codex")
            // Our entry as dotted keys: a form the merge does not rewrite, so the file is refused.
            integrationFixture.writeHomeFile(".codex/config.toml", "[mcp_servers]\nquarnel.command = \"/old\"\n")
            const modal = openModal()
            mouseClick(find(modal, "setUpSelected"))
            tryCompare(agentIntegration, "phase", "results", 20000)
            compare(find(modal, "resultsTitle").text, "Setup Issues")
            compare(find(modal, "tryHint").visible, false)
            const block = agentIntegration.results[0]
            compare(block.succeeded, false)
            compare(block.steps.filter(s => !s.success).map(s => s.title), ["Updated Codex MCP config"])
            compare(find(find(modal, "resultBlock-Codex"), "clientMark").name, "xmark.circle.fill")
            // The blocks take the scroll area's whole width: no inset at its trailing edge.
            const blocks = find(modal, "resultBlock-Codex").parent
            compare(blocks.width, blocks.parent.width)
            // The refused file is left as it was.
            compare(integrationFixture.homeFile(".codex/config.toml"), "[mcp_servers]\nquarnel.command = \"/old\"\n")
            mouseClick(find(modal, "integrationDone"))
            tryVerify(() => find(screen, "agentIntegrationModal") === null)
        }

        function test_5_closingWhileRunningLetsTheRunFinish() {
            integrationFixture.install("claude")
            integrationFixture.writeHomeFile(".claude.json", "{\"userID\": \"u-1\"}")
            const modal = openModal()
            mouseClick(find(modal, "setUpSelected"))
            compare(agentIntegration.phase, "running")
            mouseClick(screen, 5, 5)  // the backdrop
            tryVerify(() => find(screen, "agentIntegrationModal") === null)
            tryVerify(() => integrationFixture.homeFile(".claude.json").indexOf("quarnel-mcp") >= 0, 20000)
            verify(integrationFixture.homeFile(".claude.json").indexOf("u-1") >= 0)
            // Reopened: the selection phase with fresh detections.
            tryVerify(() => agentIntegration.results.length === 1 && agentIntegration.results[0].name === "Claude Code", 20000)
            openModal()
            compare(agentIntegration.phase, "selecting")
            compare(find(row(find(screen, "agentIntegrationModal"), "claudeCode"), "agentBadgeText").text, "CONNECTED")
        }

        function test_6_withoutTheHelperNothingCanBeSetUp() {
            integrationFixture.install("claude")
            integrationFixture.setHelperPresent(false)
            const modal = openModal()
            compare(selected(), ["claudeCode"])
            verify(find(modal, "helperMissing").visible)
            verify(agentIntegration.helperMissingMessage.startsWith("quarnel-mcp helper binary not found."))
            compare(find(modal, "setUpSelected").enabled, false)
        }
    }
}
