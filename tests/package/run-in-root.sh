#!/bin/sh
# Runs a command inside a Debian root as one of its users, from that user's
# home folder, with the environment of a fresh login: the way someone who
# installed the package there starts it.
#
#   run-in-root.sh ROOT USER COMMAND [ARGUMENT...]
#
# It takes a mount namespace of its own, with the root's /proc and /dev and
# the X server's socket folder bound in, so nothing stays mounted when the
# command ends, however it ends. Every step execs the next: the command keeps
# this script's process, so whoever started it sees the command's own exit
# code and can kill it. Needs root.
set -eu
if [ "${PIZZADROP_OWN_MOUNTS:-}" != yes ]; then
  PIZZADROP_OWN_MOUNTS=yes exec unshare --mount --propagation private -- "$0" "$@"
fi
root=$1 user=$2
shift 2
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
entry=$(chroot "$root" getent passwd "$user")
ids=$(echo "$entry" | cut -d: -f3,4)
home=$(echo "$entry" | cut -d: -f6)
# The PATH that Debian's /etc/profile gives: /usr/games for users, the
# system's commands for root.
if [ "${ids%%:*}" = 0 ]; then
  path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
else
  path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
fi
exec chroot --userspec="$ids" "$root" /usr/bin/env -i DISPLAY="${DISPLAY:-}" HOME="$home" USER="$user" \
  LOGNAME="$user" PATH="$path" \
  /bin/sh -c 'cd "$HOME" && exec "$@"' sh "$@"
