#!/usr/bin/env bash
# Sourced by scripts/checks/qml-literals.sh and scripts/counts-qt.sh: what counts as a look
# written as a literal in QML, so that the check and the counts agree.
#   - a font size: a number as a pixelSize or pointSize, or as either branch of one's ternary;
#   - a colour: a "#rgb"/"#rrggbb"/"#aarrggbb" string, a Qt.rgba/rgb/hsla/hsva call whose colour
#     is spelled in numbers (a bound colour at a literal opacity, Qt.rgba(c.r, c.g, c.b, 0.2), is
#     the look's colour and passes), a colour name given as a value, or a canvas's CSS colour
#     string ("rgba(255,255,255,0.12)");
#   - a canvas font with its size in it ("11px sans-serif");
#   - an animation's length: a number as a duration, or as either branch of one's ternary (a
#     length bound to the Theme's motion and scaled, `2 * Theme.quickMs`, passes);
#   - a spring written in Qt's own constants (`spring: 4; damping: 0.3`) instead of one of the
#     Theme's springs, each declared once by its response and damping fraction.
# "transparent" is no colour and passes. Lines that are comments are not looked at.
# A user-visible text written as a literal (what counts is in qml_texts.awk beside this file) is
# looked for apart, by qml_text_lines.
qml_size_re='(pixel|point)Size:[[:space:]]*([^;}]*[?:][[:space:]]*)?[0-9]+(\.[0-9]+)?[[:space:]]*($|[;}:)]|//)|"[0-9]+(\.[0-9]+)?px '
qml_colour_re='"#[0-9a-fA-F]{3,8}"|Qt\.(rgba|rgb|hsla|hsva)\([[:space:]]*[0-9.]+[[:space:]]*,[[:space:]]*[0-9.]+[[:space:]]*,[[:space:]]*[0-9.]+|([^=!<>]=|[:?])[[:space:]]*"(white|black|red|green|blue|orange|yellow|gray|grey|cyan|magenta|purple)"|"(rgb|rgba|hsl|hsla)\([0-9]'
qml_duration_re='duration:[[:space:]]*([^;}]*[?:][[:space:]]*)?[0-9]+(\.[0-9]+)?[[:space:]]*($|[;}:)]|//)'
qml_spring_re='(spring|damping|epsilon):[[:space:]]*([^;}]*[?:][[:space:]]*)?[0-9]+(\.[0-9]+)?[[:space:]]*($|[;}:)]|//)'
# The theme primitives: the glass material and the logo's glow, whose colours and opacities
# are the theme's own drawing.
qml_theme_primitives='^(GlassMaterial|GlassEdgeHighlight|GlassPanel|GlassShadow|GlassCircle|LogoGlow)\.qml$'

# qml_literal_lines <file>...: every literal look as "file:line: text", comments left out.
qml_literal_lines() {
  grep -nHE "$qml_size_re|$qml_colour_re|$qml_duration_re|$qml_spring_re" "$@" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true
}

# A component's own name for the secondary colour (`property color secondary: ...`) bound to
# anything but the Theme's secondary label colour: white or the label at some opacity stood in
# for it in several panels, each a little off the system's grey.
qml_secondary_re='property[[:space:]]+color[[:space:]]+secondary[[:space:]]*:'

# qml_secondary_lines <file>...: every such stand-in as "file:line: text", comments left out.
qml_secondary_lines() {
  grep -nHE "$qml_secondary_re" "$@" | grep -vE "${qml_secondary_re}[[:space:]]*Theme\.secondaryLabel[[:space:]]*(//.*)?$" |
    grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true
}

# Literals that are no words of a screen and pass the text check: none now. A text the user
# reads belongs in its screen's texts (a Qt-free header read through a typed gadget).
qml_allowed_texts=()

# qml_text_lines <file>...: every user-visible text written as a literal, as "file:line: text".
qml_text_lines() {
  local allowed
  allowed=$(IFS='|'; echo "${qml_allowed_texts[*]}")
  awk -v allowed="$allowed" -f "$(dirname "${BASH_SOURCE[0]}")/qml_texts.awk" "$@"
}
