#!/usr/bin/env bash
# Sourced by the scripts that render pages in Chromium and read them back with text recognition:
# what the page's text looks like must not depend on the machine. The fonts are the files of the
# font packages the set-up lists, linked into a folder of the caller's own, with a configuration
# that reads nothing of the machine's (no /etc/fonts/conf.d, no user file): other fonts
# installed, another default family or other hinting settings would change how the text is drawn
# and so what recognition reads off it.
#   pinned_fonts_prepare <folder>
# Writes <folder>/fonts.conf and exports FONTCONFIG_FILE pointing at it; returns 1 with a message
# when a listed font package is not installed.
# QUARNEL_FONTS=machine leaves the machine's own fonts and configuration in place instead: the
# second font set the recogniser is checked against (with ImageMagick installed, for instance,
# "monospace" is Noto Sans Mono there).

pinned_fonts_prepare() {
  local folder=$1 packages package files file
  if [[ "${QUARNEL_FONTS:-}" == machine ]]; then
    echo "fonts: the machine's own ($(fc-list 2>/dev/null | wc -l) faces; monospace is $(fc-match -f '%{family[0]}' monospace 2>/dev/null))" >&2
    return 0
  fi
  # fonts-quicksand is there for the window's tests of digits of unequal widths, which load it by
  # its file; a page's "system-ui" would fall back to it and draw in another face.
  packages=$(sed 's/#.*//' scripts/packages/*.txt | tr -s ' \t' '\n' | grep '^fonts-' | grep -vx 'fonts-quicksand' | sort -u || true)
  [[ -n "$packages" ]] || { echo "scripts/packages lists no font package" >&2; return 1; }
  mkdir -p "$folder/fonts" "$folder/fontcache"
  for package in $packages; do
    files=$(dpkg -L "$package" 2>/dev/null | grep -E '\.(ttf|otf)$' || true)
    [[ -n "$files" ]] || { echo "the font package $package is not installed (scripts/setup-debian.sh installs it)" >&2; return 1; }
    for file in $files; do ln -sf "$file" "$folder/fonts/"; done
  done
  cat >"$folder/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$folder/fonts</dir>
  <cachedir>$folder/fontcache</cachedir>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$folder/fonts.conf"
  unset FONTCONFIG_PATH FONTCONFIG_SYSROOT
}
