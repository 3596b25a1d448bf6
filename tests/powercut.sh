# A power cut soon after a run, beside tr in the same place, on an ext4
# image of its own.  The cut is made the same way every time: an fsync of
# another file commits the journal, then the file system is shut down
# without flushing its log, unmounted and mounted again.  ext4 writes out a
# file's new data before it commits the file being emptied or renamed over
# another, and the commit waits for it: a rewritten output, an emptied one
# and the README's in-place recipe must hold the new data, as tr's does.  A
# new file nothing was done to afterwards may hold any part of its data, as
# tr's.  xfs is left out: it starts writing a rewritten file out at close
# but does not wait for it, nor does its log, so what a cut leaves there
# depends on how busy the disk is, not on the tool (that the tool empties
# an existing output, which arms both file systems, traced checks).
needroot "making file systems on loop devices"
PATH=$PATH:/usr/sbin:/sbin
need losetup mkfs.ext4 xfs_io unshare
# The file systems are mounted in a mount namespace of the group's own: a
# copy of a mount in another namespace (a group beside this one that
# unshares its own, as remote does) would keep the shut-down file system
# alive past its unmount, and the mount after it would find it again,
# still shut down.
if [ -z "${SORVANE_OWNNS:-}" ]; then
  SORVANE_OWNNS=1 unshare -m --propagation private bash "$top/tests/run.sh" "$grp" "$r/bin/target" "${emu[@]}"
  exit
fi
head -c 24M /dev/urandom | base64 -w 76 | tr '+' '[' > in; conv in > want
cv() { if [ $1 == tr ]; then LC_ALL=C timeout 60 tr '[' '\t' < "$2" > "$3"; else timeout 60 "$bin" -i "$2" -o "$3"; fi; }
# pcut FS EXACT MKFS...: the four cases on a file system made by MKFS; those
# named in EXACT must hold the new data, the others a prefix of it.
pcut() {
  local p=$1 ex=$2 k f s; shift 2
  loopfs "$p" 1G rw "$@" || return
  for k in tr sv; do echo old > $p/$k.full; : > $p/$k.empty; cp in $p/$k.notes; done
  sync -f $p
  for k in tr sv; do
    cv $k in $p/$k.full; s=$?
    cv $k in $p/$k.empty; s="$s $?"
    cv $k $p/$k.notes $p/$k.notes.new && mv $p/$k.notes.new $p/$k.notes; s="$s $?"
    cv $k in $p/$k.new; s="$s $?"
    ck "$p, $k: the runs' statuses" "0 0 0 0" "$s"
  done
  echo other > $p/other && sync $p/other && xfs_io -x -c shutdown $p && umount $p && mount "$dev" $p ||
    { ck "$p: a power cut made" "" "it could not be"; return; }
  for k in tr sv; do
    for f in full empty notes new; do
      if [[ " $ex " == *" $f "* ]]; then
        ck "$p, $k: $f, after a power cut: the new data" "" "$(cmp want $p/$k.$f 2>&1)"
      else
        ck "$p, $k: $f, after a power cut: a prefix of the new data" "" "$(cmp -n "$(stat -c %s $p/$k.$f)" want $p/$k.$f 2>&1)"
      fi
    done
  done
}
pcut e 'full empty notes' mkfs.ext4 -q -F
