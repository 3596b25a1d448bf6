# File systems of their own: a tmpfs smaller than the input, then ext4,
# xfs and btrfs on loop devices, where the output's blocks are reserved
# ahead of the writes or must not be: nothing reserved may outlive a run.
needroot "mounting file systems"
head -c 1000000 /dev/urandom | tr '\000-\077' '[' > rnd
mkdir m && mount -t tmpfs -o size=1536k tmpfs m || skipall "cannot mount a tmpfs here"
undo umount -l "$t/m"
ck "onto tmpfs" "0|" "$(run -i rnd -o m/x)"; sameconv m/x rnd
if command -v strace > /dev/null; then
  # A tmpfs has no blocks to lay out: reserving was measured slower there.
  st -o tr -e trace=fallocate "$bin" -i rnd -o m/x
  ck "no reservation on tmpfs" "0" "$(grep -c '^fallocate' tr)"; sameconv m/x rnd
else
  echo "SKIP no reservation on tmpfs: strace is missing"
fi
ck "full disk" "1|write fail:m/y" "$(run -i rnd -o m/y)"
prefconv m/y rnd
rm -f m/y
ck "full disk behind stdout" "1|write fail:/dev/stdout" "$(timeout 60 "$bin" -i rnd -o /dev/stdout > m/f 2> err; echo "$?|$(cat err)")"
prefconv m/f rnd      # data kept, the message on standard error

head -c 48M /dev/urandom | base64 -w 76 | tr '+' '[' > in64; truncate -s 64M in64
need strace losetup
# killed DIR: the tool from in64 into DIR/k, killed by SIGKILL while its
# fourth read is held back, after three blocks; checks that it holds at
# most a window past its end.  strace, the tool's parent, is stopped too,
# rather than left to sit out its delay.
killed() {
  hold read 4 30000000 'kill -KILL $hp $hs' -P in64 "$bin" -i in64 -o "$1/k" > /dev/null
  ck "$1: killed mid-copy" "$((3 * blk))" "$(stat -c %s "$1/k")"; prefconv "$1/k" in64
  ck "$1: a killed run leaves at most a window past its end" "1" \
    "$(($(past "$1/k") <= win))"
}
if loopfs x 300M rw mkfs.xfs -q -f; then
  killed x
  # Nothing is reserved on xfs, which would mark the output preallocated
  # for good and keep what it lays out past the end of later growth: here
  # an input grown mid-run, written back before the end.
  cp in64 x/in; hold read 4 3000000 'head -c 5M /dev/urandom >> x/in; sync -f x' -P x/in "$bin" -i x/in -o x/g > /dev/null
  sameconv x/g x/in; nopast x/g
  ck "xfs: not marked preallocated" "" "$(xfs_io -r -c lsattr x/g | cut -c 2 | tr -d -)"
fi
loopfs e 200M rw mkfs.ext4 -q -F || return
killed e
# What a killed run left is given back by the next run into that file.
: > e/h && fallocate -n -l 16M e/h
ck "ext4: blocks past an empty output's end" "0|" "$(run -i rnd -o e/h)"; nopast e/h
rm -f e/k e/h
# A new output by name is reserved, and holds no block past its end.
st -o tr -e trace=fallocate "$bin" -i in64 -o e/n
ck "ext4: reserved a window at a time" "16" "$(grep -c '^fallocate(.*) = 0$' tr)"; sameconv e/n in64; nopast e/n
rm e/n
# The give-back cuts nothing of anyone's.  The input ends at 1 MiB, short
# of its size, while another process appends a line to the output by its
# name: during the give-back, where the line waits for it; before it,
# where the blocks past the line are still given back; or from a
# descriptor held open all along, where nothing is given back.
head -c 8M in64 > i8; head -c 1M in64 > i1; { conv i1; echo =other=; } > i1x
: > e/o   # (for strace -P to follow)
for c in ftruncate fcntl; do   # the cut, and the lease asked for before it
  ck "ext4: a line appended while $c is held" "0|" "$(hold $c 1 2000000 'echo =other= >> e/o' -P i8 -P e/o \
    -e trace=read,$c -e inject=read:retval=0:when=3 "$bin" -i i8 -o e/o)"
  ck "ext4: a line appended while $c is held: kept" "" "$(cmp i1x e/o 2>&1)"; nopast e/o
done
cp i8 ic; ck "ext4: a line appended as the input ends" "0|" "$(hold read 3 2000000 'truncate -s 1M ic; echo =other= >> e/o' \
  -P ic "$bin" -i ic -o e/o)"
ck "ext4: a line appended as the input ends: kept" "" "$(cmp i1x e/o 2>&1)"; nopast e/o
cp i8 ic; exec {h}>> e/o
ck "ext4: the output held open elsewhere" "0|" "$(hold read 3 2000000 'truncate -s 1M ic; echo =other= >&$h' \
  -P ic "$bin" -i ic -o e/o)"
exec {h}>&-
ck "ext4: the output held open elsewhere: the line kept" "" "$(cmp i1x e/o 2>&1)"
ck "ext4: the output held open elsewhere: at most a window past its end" "1" "$(($(past e/o) <= win))"
rm e/o
# An ext4 whose files have no extents refuses to reserve: nothing is then
# given back, and a sandbox's refusal to truncate cannot fail the run.
if loopfs e2 32M rw mkfs.ext2 -q -F; then
  st -o tr -e trace=fallocate,ftruncate "$bin" -i i8 -o e2/o
  ck "ext4 without extents: refused, nothing given back" "1 0" "$(grep -c '^fallocate.* EOPNOTSUPP' tr) $(grep -c '^ftruncate' tr)"
  sameconv e2/o i8
fi
# A descriptor the caller hands over may be shared, or hold more than the
# run writes: nothing is reserved there, so a file-size limit leaves no
# block past the end, and another writer's line stays, appended mid-run or
# where a give-back would have cut.
lim=(bash -c 'ulimit -f 5120; exec "$0" -i in64 -o /dev/stdout >> e/sh' "$bin")
echo earlier > e/sh; hold read 4 3000000 'echo =other= >> e/sh' -P in64 "${lim[@]}" > /dev/null
ck "ext4: >> shared mid-run, stopped by a limit" "5242880 1" "$(stat -c %s e/sh) $(grep -c =other= e/sh)"; nopast e/sh
echo earlier > e/sh; hold ftruncate 1 3000000 'echo =other= >> e/sh' "${lim[@]}" > /dev/null
ck "ext4: >> shared, a line appended after the limit" "=other=" "$(tail -c 8 e/sh)"; nopast e/sh
head -c 3M /dev/zero > e/sh; bash -c 'ulimit -f 2048; exec "$0" -i in64 -o /dev/stdout 1<> e/sh' "$bin" 2> err
ck "ext4: 1<> over a longer file, stopped by a limit" "3145728|write fail:/dev/stdout" "$(stat -c %s e/sh)|$(cat err)"; nopast e/sh
rm e/sh
# Nearly full: room for 10 MiB of a 64 MiB input.  A run stopped by a
# file-size limit, and one whose input gave less than its size said, hold
# no more than their output, and removing it frees all.
fallocate -l $(($(fsfree e) - 10 * 1024 * 1024)) e/fill; f0=$(fsfree e)
ck "ext4 nearly full: size limit" "1|write fail:e/y" "$(ulimit -f 5120; run -i in64 -o e/y)"
ck "ext4 nearly full: size limit, free space" "$((f0 - $(stat -c %b e/y) * 512))" "$(fsfree e)"
prefconv e/y in64; rm e/y
ck "ext4 nearly full: shorter input" "0|" "$(runc st -o /dev/null -P in64 -e trace=read -e inject=read:retval=0:when=6 "$bin" -i in64 -o e/y)"
ck "ext4 nearly full: shorter input, free space" "$((f0 - $(stat -c %b e/y) * 512))" "$(fsfree e)"
prefconv e/y in64; rm e/y
ck "ext4 nearly full: all back once removed" "$f0" "$(fsfree e)"
# btrfs writes reserved extents in place, without its compression: the
# output's blocks are nearly all in compressed extents, as tr's are.  The
# file's own extents say so; the file system's free space, which moved
# with its metadata and its writeback, did not always.
if loopfs b 256M compress=zstd mkfs.btrfs -q -f; then
  st -o tr -e trace=fallocate "$bin" -i in64 -o b/s
  ck "btrfs: nothing reserved" "0" "$(grep -c '^fallocate' tr)"; sameconv b/s in64
  ck "btrfs compressed: at least 9 blocks in 10 in compressed extents" "1" "$(filefrag -s -v b/s |
    awk '/^ *[0-9]+: / { gsub(/\.\.|:/, " "); n += $3 - $2 + 1; if (/encoded/) c += $3 - $2 + 1 } END { print (c * 10 >= n * 9) }')"
fi
