#!/usr/bin/env bash
# Registers the program with the desktop for the zorvi: URL scheme, so that a
# link (the browser's return after sign-in) starts the program with the link
# as its only argument; a running instance then takes it over.
#
#   scripts/install-desktop-entry.sh /absolute/path/to/zorvi
#
# Writes $XDG_DATA_HOME/applications/zorvi.desktop (default ~/.local/share)
# and the program's icons into the user's hicolor theme
# ($XDG_DATA_HOME/icons/hicolor/SIZE/apps/zorvi.png), which the entry's Icon=
# names so launchers and window switchers show it; then refreshes the desktop's caches with update-desktop-database and makes
# the entry the scheme's handler with xdg-mime (or gio), where present.
set -euo pipefail

exe="${1:-}"
if [ -z "$exe" ] || [ "${exe#/}" = "$exe" ]; then
  echo "usage: $0 /absolute/path/to/zorvi" >&2
  exit 2
fi
if [ ! -x "$exe" ]; then
  echo "$0: not an executable: $exe" >&2
  exit 2
fi
case "$exe" in
  *$'\n'* | *$'\r'*) echo "$0: the path holds a line break" >&2; exit 2 ;;
esac

# The Exec key: the path in double quotes, with ", `, $ and \ escaped inside
# them; "%" doubled (field codes); then every backslash escaped once more,
# as for any string value of a desktop entry.
quoted="$exe"
quoted="${quoted//\\/\\\\}"
quoted="${quoted//\"/\\\"}"
quoted="${quoted//\`/\\\`}"
quoted="${quoted//\$/\\\$}"
quoted="${quoted//%/%%}"
quoted="${quoted//\\/\\\\}"

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"

# The icons, one per size the theme looks up, each written whole before it
# takes its name.
icons_src="$(cd "$(dirname "$0")/.." && pwd)/icons"
hicolor="$data_home/icons/hicolor"
for pair in 32x32:32x32.png 128x128:128x128.png 256x256:icon.png; do
  size="${pair%%:*}" file="${pair#*:}"
  mkdir -p "$hicolor/$size/apps"
  cp "$icons_src/$file" "$hicolor/$size/apps/.zorvi.png.tmp"
  chmod 0644 "$hicolor/$size/apps/.zorvi.png.tmp"
  mv -f "$hicolor/$size/apps/.zorvi.png.tmp" "$hicolor/$size/apps/zorvi.png"
done
# A theme folder with a cache is only searched through it: refresh it.
if [ -f "$hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -f -t -q "$hicolor" || echo "$0: gtk-update-icon-cache failed" >&2
fi

apps="$data_home/applications"
mkdir -p "$apps"
entry="$apps/zorvi.desktop"
tmp="$(mktemp "$apps/.zorvi.desktop.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
cat >"$tmp" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=zorvi
Comment=LLM-powered writing app
Exec="$quoted" %u
Icon=zorvi
Terminal=false
Categories=Office;
MimeType=x-scheme-handler/zorvi;
StartupNotify=true
ENTRY
chmod 0644 "$tmp"
mv -f "$tmp" "$entry"
trap - EXIT

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" || echo "$0: update-desktop-database failed" >&2
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default zorvi.desktop x-scheme-handler/zorvi || echo "$0: xdg-mime failed" >&2
elif command -v gio >/dev/null 2>&1; then
  gio mime x-scheme-handler/zorvi zorvi.desktop >/dev/null || echo "$0: gio mime failed" >&2
fi
echo "installed $entry"
