# A power cut soon after a run, beside tr in the same place, on an ext4
# image of its own.  The cut is made the same way every time: an fsync of
# another file commits the journal, then the file system is shut down
# without flushing its log, unmounted and mounted again.  ext4 writes out a
# file's new data before it commits the file being emptied or renamed over
# another: a rewritten output, an emptied one and the README's in-place
# recipe must hold the new data, as tr's do.  A new file nothing was done
# to afterwards may hold any part of its data, as tr's.
needroot "making file systems on loop devices"
PATH=$PATH:/usr/sbin:/sbin
need losetup mkfs.ext4 xfs_io
head -c 24M /dev/urandom | base64 -w 76 | tr '+' '[' > in; conv in > want
loopfs p 1G rw mkfs.ext4 -q -F || exit 77
for k in tr sv; do echo old > p/$k.full; : > p/$k.empty; cp in p/$k.notes; done
sync -f p
cv() { if [ $1 == tr ]; then LC_ALL=C timeout 60 tr '[' '\t' < "$2" > "$3"; else timeout 60 "$bin" -i "$2" -o "$3"; fi; }
for k in tr sv; do
  cv $k in p/$k.full; s=$?
  cv $k in p/$k.empty; s="$s $?"
  cv $k p/$k.notes p/$k.notes.new && mv p/$k.notes.new p/$k.notes; s="$s $?"
  cv $k in p/$k.new; s="$s $?"
  ck "$k: the runs' statuses" "0 0 0 0" "$s"
done
echo other > p/other && sync p/other && xfs_io -x -c shutdown p && umount p && mount "$dev" p ||
  { ck "a power cut made" "" "it could not be"; return; }
for k in tr sv; do
  ck "$k: an existing output rewritten, after a power cut" "" "$(cmp want p/$k.full 2>&1)"
  ck "$k: an existing empty output written, after a power cut" "" "$(cmp want p/$k.empty 2>&1)"
  ck "$k: converted in place (a new file moved over the old), after a power cut" "" "$(cmp want p/$k.notes 2>&1)"
  ck "$k: a new output, after a power cut: a prefix of its data" "" "$(cmp -n "$(stat -c %s p/$k.new)" want p/$k.new 2>&1)"
done
