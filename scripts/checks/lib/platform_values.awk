# Sourced by scripts/checks/platform-values.sh through awk -f: prints "file:line: what: text" for
# every line of a product QML file or a C++ looks file that writes one of the Theme's platform
# values as a number instead of its name:
#   - a system colour in the light appearance's value (red #FF3B30, green #34C759, blue #007AFF,
#     orange #FF9500, yellow #FFCC00, gray #8E8E93, indigo #5856D6, mint #00C7BE, purple #AF52DE,
#     cyan #32ADE6, teal #30B0C7): the window is dark, and never draws them;
#   - a system colour in the dark appearance's value written out (#FF453A, …): the Theme's name;
#   - in QML only, the default spacing as `spacing: 8` and the default padding as `padding: 16`,
#     `anchors.margins: 16` or `Layout.margins: 16`: Theme.defaultSpacing, Theme.defaultPadding.
# A colour counts as "#rrggbb" or "#aarrggbb", as 0xrrggbb (hexColour), as three numbers in 0–1
# after "{" or "(" (an Rgba, Qt.rgba, fromRgbF), within 0.006 of the value, or as three bytes
# over 255 after "{" or "(" ({0x30 / 255.0, 0xd1 / 255.0, 0x58 / 255.0}). Lines that are
# comments, and comments at a line's end, are not looked at.
function hexval(h) { return index("0123456789abcdef", h) - 1 }
function byte(s, at) { return hexval(substr(s, at, 1)) * 16 + hexval(substr(s, at + 1, 1)) }
function near(a, b) { return a - b < 0.006 && b - a < 0.006 }
function report(what) { printf "%s:%d: %s: %s\n", FILENAME, FNR, what, $0; found = 1 }
BEGIN {
  split("ff3b30 34c759 007aff ff9500 ffcc00 8e8e93 5856d6 00c7be af52de 32ade6 30b0c7", light, " ")
  split("red green blue orange yellow gray indigo mint purple cyan teal", names, " ")
  split("ff453a 30d158 0a84ff ff9f0a ffd60a 98989d 5e5ce6 63e6e2 bf5af2 64d2ff 40c8e0", dark, " ")
  for (i = 1; i <= 11; ++i) {
    kind[light[i]] = "the light appearance's system " names[i] " (the window is dark: Theme." names[i] ")"
    kind[dark[i]] = "the system " names[i] " written out (Theme." names[i] ")"
  }
}
{
  found = 0
  if ($0 ~ /^[[:space:]]*(\/\/|\*|\/\*)/) next
  # A comment at the line's end is no value.
  code = $0
  sub(/[[:space:]]+\/\/.*$/, "", code)
  text = tolower(code)
  # Hexadecimal colours: "#rrggbb", "#aarrggbb", 0xrrggbb.
  rest = text
  while (match(rest, /(#|0x)[0-9a-f]+/)) {
    digits = substr(rest, RSTART, RLENGTH)
    sub(/^(#|0x)/, "", digits)
    rest = substr(rest, RSTART + RLENGTH)
    if (length(digits) == 8) digits = substr(digits, 3)
    if (length(digits) == 6 && digits in kind) { report(kind[digits]); break }
  }
  if (found) next
  # Three bytes over 255: {0x30 / 255.0, 0xd1 / 255.0, 0x58 / 255.0}.
  byteOver = "0x([0-9a-f][0-9a-f])[[:space:]]*/[[:space:]]*255(\\.0*)?"
  rest = text
  while (match(rest, "[({][[:space:]]*" byteOver "[[:space:]]*,[[:space:]]*" byteOver "[[:space:]]*,[[:space:]]*" byteOver)) {
    triple = substr(rest, RSTART, RLENGTH)
    rest = substr(rest, RSTART + RLENGTH)
    digits = ""
    while (match(triple, /0x[0-9a-f][0-9a-f]/)) {
      digits = digits substr(triple, RSTART + 2, 2)
      triple = substr(triple, RSTART + RLENGTH)
    }
    if (digits in kind) { report(kind[digits]); break }
  }
  if (found) next
  # Three numbers in 0–1: an Rgba's {r, g, b, …}, Qt.rgba(r, g, b, …), fromRgbF(r, g, b).
  rest = text
  while (match(rest, /[({][[:space:]]*[0-9.]+[[:space:]]*,[[:space:]]*[0-9.]+[[:space:]]*,[[:space:]]*[0-9.]+/)) {
    triple = substr(rest, RSTART + 1, RLENGTH - 1)
    rest = substr(rest, RSTART + RLENGTH)
    gsub(/[[:space:]]/, "", triple)
    split(triple, c, ",")
    for (h in kind) {
      if (near(c[1], byte(h, 1) / 255) && near(c[2], byte(h, 3) / 255) && near(c[3], byte(h, 5) / 255)) {
        report(kind[h]); break
      }
    }
    if (found) break
  }
  if (found || FILENAME !~ /\.qml$/) next
  if (code ~ /(^|[;{[:space:]])spacing:[[:space:]]*8[[:space:]]*($|[;}]|\/\/)/)
    report("the default spacing as a number (Theme.defaultSpacing)")
  else if (code ~ /(^|[;{[:space:]])(padding|anchors\.margins|Layout\.margins):[[:space:]]*16[[:space:]]*($|[;}]|\/\/)/)
    report("the default padding as a number (Theme.defaultPadding)")
}
