#!/usr/bin/env bash
# The include fences of the native tree, over the files git knows:
# - shell/core includes nothing of the program (src/) and nothing of a plug-in
#   or backend folder (shell/<folder>/ other than shell/core/);
# - toolkit headers (GTK, GDK, WebKit, JavaScriptCore) appear only in the
#   backend folder (shell/gtk/) and in plug-in platform files (*.gtk.cpp).
# Prints each crossing and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

status=0
core=$(git ls-files --cached --others --exclude-standard 'shell/core/*.cpp' 'shell/core/*.h')
if [ -n "$core" ]; then
  if crossing=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(src/|shell/[^/"]+/)' $core |
    grep -vE '"shell/core/'); then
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
