# Prints every user-visible text written as a QML string literal as "file:line: text": a string
# with a letter in it bound to a text property (text, placeholderText, title, label, tip, ...),
# in such a binding's ternary continued on the next line, or given to qsTr(). What a binding
# only compares with (row.kind === "tap") is no text, nor is rich-text markup around a bound
# value ("<font color='" + ... + "'>"). Lines that are comments are not looked at.
# -v allowed="text|text|...": literals that pass anyway.
function textual(s,    t) {
  t = s
  gsub(/\\u[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]/, "", t)
  gsub(/\\./, "", t)
  gsub(/<[^>]*>?/, "", t)
  sub(/^'?>/, "", t)
  gsub(/&[a-z]+;/, "", t)
  return t ~ /[A-Za-z]/
}
function hasText(segment,    rest, literal) {
  rest = segment
  gsub(/(===|!==|==|!=)[ \t]*"[^"]*"/, "", rest)
  gsub(/"[^"]*"[ \t]*(===|!==|==|!=)/, "", rest)
  while (match(rest, /"([^"\\]|\\.)*"/)) {
    literal = substr(rest, RSTART + 1, RLENGTH - 2)
    rest = substr(rest, RSTART + RLENGTH)
    if (textual(literal) && !(literal in allowedText)) return 1
  }
  return 0
}
BEGIN {
  props = "(text|placeholderText|title|subtitle|label|tip|help|description|actionLabel|actionTitle|leading|confirmTitle|cancelTitle|placeholder|message|caption|heading|displayText)"
  n = split(allowed, items, "|")
  for (i = 1; i <= n; i++) if (items[i] != "") allowedText[items[i]] = 1
}
FNR == 1 { open = 0 }
/^[ \t]*\/\// { next }
{
  line = $0
  found = line ~ /qsTr[ \t]*\(/
  continued = line ~ /^[ \t]*[?:]/
  if (open && continued && hasText(line)) found = 1
  rest = line
  while (match(rest, "(^|[^A-Za-z0-9_])" props "[ \t]*:")) {
    rest = substr(rest, RSTART + RLENGTH)
    segment = rest
    sub(/[;}].*$/, "", segment)
    sub(/,[ \t]*[A-Za-z_]+[ \t]*:.*$/, "", segment)
    if (hasText(segment)) found = 1
  }
  # A text binding left open at the line's end goes on in the next line's ternary.
  if (match(line, /[A-Za-z_.]+[ \t]*:[^:]*$/)) {
    word = substr(line, RSTART, RLENGTH)
    sub(/[ \t]*:.*/, "", word)
    sub(/.*\./, "", word)
    open = word ~ ("^" props "$")
  } else if (!continued) {
    open = 0
  }
  if (found) printf "%s:%d: %s\n", FILENAME, FNR, line
}
