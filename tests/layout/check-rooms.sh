#!/bin/sh
# No folder includes a folder that includes it back: each room sits above the
# rooms it uses. A folder here is a top-level folder, a folder under
# platform/dinput/ (the seam and each backend), or platform/recording/.
#   tests/layout/check-rooms.sh <source folder>
cd "${1:-.}" || exit 2
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
room() {
  case "$1" in
    platform/dinput/*/*) echo "$1" | cut -d/ -f1-3 ;;
    platform/dinput/*) echo platform/dinput ;;
    platform/recording/*) echo platform/recording ;;
    */*) echo "$1" | cut -d/ -f1 ;;
  esac
}
for f in $(find app console details diagnose ff games input measure monitor overview parts plot platform record \
           sdl stick report tune watch -name '*.h' -o -name '*.cpp'); do
  from=$(room "$f")
  sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$f" | while read -r inc; do
    to=$(room "$inc")
    [ "$to" != "$from" ] && echo "$from $to"
  done
done | sort -u >"$edges"
status=0
while read -r from to; do
  # Everything `to` reaches, followed through the edges.
  seen=" $to "
  queue="$to"
  while [ -n "$queue" ]; do
    next=""
    for r in $queue; do
      for t in $(awk -v r="$r" '$1 == r { print $2 }' "$edges"); do
        case "$seen" in *" $t "*) ;; *) seen="$seen$t "; next="$next $t" ;; esac
      done
    done
    queue=$next
  done
  case "$seen" in
    *" $from "*) echo "$from includes $to, which includes $from back" >&2; status=1 ;;
  esac
done <"$edges"
# A feature asks the seam for what a device can do; only app/ registers the
# backends, and only a backend knows how it names its nodes.
for f in $(find console details diagnose ff games input measure monitor overview parts plot record \
           sdl stick report tune watch -name '*.h' -o -name '*.cpp'); do
  if grep -n '^#include "platform/dinput/\(evdev\|sim\|replay\)/' "$f"; then
    echo "$f includes a backend's header" >&2
    status=1
  fi
done
for f in $(find app console details diagnose ff games input measure monitor overview parts plot record \
           sdl stick report tune watch -name '*.h' -o -name '*.cpp'); do
  if grep -n '"(recording)\|"(simulated)\|startsWith(QStringLiteral("/dev/"))' "$f"; then
    echo "$f tells a backend by a node's name" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "$(wc -l <"$edges") includes between rooms, none back; no backend's header above the seam"
exit $status
