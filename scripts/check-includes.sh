#!/usr/bin/env bash
# The include fences of the native tree, over the files git knows:
# - shell/core includes nothing of the program (src/) and nothing outside its
#   own folder in shell/ (a plug-in or backend folder, or a file such as
#   shell/plugins.h), whether with quotes or angle brackets, and no path with a
#   ".." part;
# - toolkit headers (GTK, GDK, WebKit, JavaScriptCore) appear only in the
#   backend folder (shell/gtk/) and in plug-in platform files (*.gtk.cpp).
# Prints each crossing and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

status=0
core=$(git ls-files --cached --others --exclude-standard 'shell/core/*.cpp' 'shell/core/*.h')
if [ -n "$core" ]; then
  include='[[:space:]]*#[[:space:]]*include[[:space:]]*["<]'
  # The second look reads grep's own lines, which a file:line: prefix begins.
  if crossing=$(grep -nE "^$include"'((src|shell)/|[^">]*\.\.)' $core /dev/null |
    grep -vE ":$include"'shell/core/([^">.]|\.[^">.])*[">]'); then
    echo "shell/core includes the program or a plug-in:"
    echo "$crossing"
    status=1
  fi
fi

others=$(git ls-files --cached --others --exclude-standard 'shell/*.cpp' 'shell/*.h' 'src/*.cpp' 'src/*.h' 'src/*.in' |
  grep -vE '^shell/gtk/|\.gtk\.cpp$' || true)
if [ -n "$others" ]; then
  if crossing=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](gtk|gdk|webkit2|webkit|JavaScriptCore|jsc)/' \
    $others); then
    echo "a toolkit header outside shell/gtk/ and *.gtk.cpp:"
    echo "$crossing"
    status=1
  fi
fi
exit $status
