# File systems of their own: a tmpfs smaller than the input, then ext4,
# xfs and btrfs on loop devices.  Nothing a run leaves may lie past its
# output's end, however it ended, and no other writer's line may be lost.
needroot "mounting file systems"
head -c 1000000 /dev/urandom | tr '\000-\077' '[' > rnd
mkdir m && mount -t tmpfs -o size=1536k tmpfs m || skipall "cannot mount a tmpfs here"
undo umount -l "$t/m"
ck "onto tmpfs" "0|" "$(run -i rnd -o m/x)"; sameconv m/x rnd
ck "full disk" "1|write fail:m/y" "$(run -i rnd -o m/y)"
prefconv m/y rnd
rm -f m/y
ck "full disk behind stdout" "1|write fail:/dev/stdout" "$(timeout 60 "$bin" -i rnd -o /dev/stdout > m/f 2> err; echo "$?|$(cat err)")"
prefconv m/f rnd      # data kept, the message on standard error

head -c 48M /dev/urandom | base64 -w 76 | tr '+' '[' > in64; truncate -s 64M in64
need strace losetup
# killed DIR: the tool from in64 into DIR/k, killed by SIGKILL once its
# fourth read is done, after three blocks: a prefix, and no block past its
# end.  strace, the tool's parent, ends only once it has reaped the tool,
# which has then closed the file (xfs drops what it laid out past the end
# only then).
killed() {
  halt read 4 'kill -KILL $hp' -P in64 "$bin" -i in64 -o "$1/k" > /dev/null
  ck "$1: killed mid-copy" "$((3 * blk))" "$(stat -c %s "$1/k")"; prefconv "$1/k" in64; nopast "$1/k"
}
if loopfs x 300M rw mkfs.xfs -q -f; then
  killed x
  # An input grown mid-run, written back before the end: exact, nothing
  # past the end, and the output not marked preallocated (xfs then keeps
  # what it lays out past the end of any later growth).  The run is
  # stopped after its fourth read until both are done.
  cp in64 x/in; halt read 4 'head -c 5M /dev/urandom >> x/in; sync -f x' -P x/in "$bin" -i x/in -o x/g > /dev/null
  sameconv x/g x/in; nopast x/g
  ck "xfs: not marked preallocated" "" "$(xfs_io -r -c lsattr x/g | cut -c 2 | tr -d -)"
fi
loopfs e 200M rw mkfs.ext4 -q -F || return
killed e
# Blocks another program left past an existing output's end are freed by
# emptying it.
: > e/h && fallocate -n -l 16M e/h
ck "ext4: blocks past an empty output's end" "0|" "$(run -i rnd -o e/h)"; nopast e/h
rm -f e/k e/h
ck "ext4: a new output" "0|" "$(run -i in64 -o e/n)"; sameconv e/n in64; nopast e/n
rm e/n
# Another process's line appended to the output is kept: by its name as
# the input ends short of its size, or from a descriptor held open all
# along.  Both land while the run is stopped after its second write, before
# its third read.
head -c 8M in64 > i8; head -c 1M in64 > i1; { conv i1; echo =other=; } > i1x
: > e/o   # (for strace -P to follow)
cp i8 ic; ck "ext4: a line appended as the input ends" "0|" "$(halt write 2 'truncate -s 1M ic; echo =other= >> e/o' \
  -P e/o "$bin" -i ic -o e/o)"
ck "ext4: a line appended as the input ends: kept" "" "$(cmp i1x e/o 2>&1)"; nopast e/o
cp i8 ic; exec {h}>> e/o
ck "ext4: the output held open elsewhere" "0|" "$(halt write 2 'truncate -s 1M ic; echo =other= >&$h' \
  -P e/o "$bin" -i ic -o e/o)"
exec {h}>&-
ck "ext4: the output held open elsewhere: the line kept" "" "$(cmp i1x e/o 2>&1)"; nopast e/o
rm e/o
# A descriptor the caller hands over may be shared, or hold more than the
# run writes: a file-size limit leaves no block past the end, and another
# writer's line appended mid-run, after three blocks, stays.
lim=(bash -c 'ulimit -f 5120; exec "$0" -i in64 -o /dev/stdout >> e/sh' "$bin")
echo earlier > e/sh; halt read 4 'echo =other= >> e/sh' -P in64 "${lim[@]}" > /dev/null
ck "ext4: >> shared mid-run, stopped by a limit" "5242880 1" "$(stat -c %s e/sh) $(grep -c =other= e/sh)"; nopast e/sh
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
ck "ext4 nearly full: no room" "1|write fail:e/y" "$(run -i in64 -o e/y)"; prefconv e/y in64; rm e/y
ck "ext4 nearly full: all back once removed" "$f0" "$(fsfree e)"
if loopfs b 256M compress=zstd mkfs.btrfs -q -f; then
  killed b
  ck "btrfs, compressed: a new output" "0|" "$(run -i in64 -o b/s)"; sameconv b/s in64
fi
