# What only a trace shows or an injected fault provokes: how an existing
# output is emptied, and reads and writes that give less than asked.
need strace
head -c $((2 * blk + 100000)) /dev/urandom | tr '\000-\077' '[' > big
# An existing output named by a path is truncated as a shell's > truncates
# it, also when it is empty already: the file system then treats it as a
# file being replaced (ext4 writes the new data out at close), where an
# output merely stamped was left empty by a power cut.
for was in 'echo old' ':'; do
  $was > ex; st -o tr -e trace=ftruncate,ftruncate64,fallocate "$bin" -i big -o ex
  ck "an existing output ($was) truncated, nothing reserved" "1 0" \
    "$(grep -c '^ftruncate.*, 0) *= 0$' tr) $(grep -c '^fallocate' tr)"; sameconv ex big
done
# An input that exists but cannot be opened (a write-only file of the
# user's), with standard output appending to it: the message goes to
# standard error, never into the input.
printf 'a[b' > ro; cp ro ro0
st -o /dev/null -P ro -e trace=openat -e inject=openat:error=EACCES:when=1 "$bin" -i ro -o rout >> ro 2> err
ck "input refused, standard output onto it" "1|open fail:ro:rout|" "$?|$(cat err)|$(cmp ro0 ro 2>&1)"
# Every open of an output by path passes O_CREAT, as a shell's redirection
# does: the kernel's guard of shared sticky folders (fs.protected_regular,
# fs.protected_fifos) keys on it to refuse another user's file or FIFO.
mkfifo ef; exec {h}<> ef
st -o tr -e trace=openat,open "$bin" -i big -o ex; st -o tr2 -e trace=openat,open "$bin" -i ro0 -o ef; exec {h}<&-
ck "an existing file and FIFO opened, each time with O_CREAT" "opened 0" \
  "$(grep -q '"ex",' tr && grep -q '"ef",' tr2 && echo opened) $(cat tr tr2 | grep -e '"ex",' -e '"ef",' | grep -c -v O_CREAT)"
# A message on standard error is one write, as on standard output, so that
# another run's cannot land inside it.
st -o tr -e trace=write "$bin" -i nosuch -o /dev/stdout > so 2> se
ck "a message on standard error in one write" "1|open fail:nosuch:/dev/stdout" "$(grep -c '^write(2,' tr)|$(cat se)"
# The input's size said more than its reads gave.
st -o /dev/null -P big -e trace=read -e inject=read:retval=0:when=2 "$bin" -i big -o short
ck "shorter input" "1" "$(($(stat -c %s short) < $(stat -c %s big)))"; nopast short
# Linux never has write return 0 for a nonzero count, but were it to, the
# run must end and say so rather than try again for ever.
ck "write that writes nothing" "1|write fail:w0" "$(runc st -o /dev/null -e inject=write:retval=0:when=1 "$bin" -i big -o w0)"
# ... also when an interrupted read left EINTR in errno.
: > w1; ck "write that writes nothing after EINTR" "1|write fail:w1" "$(runc st -o /dev/null -P big -P w1 -e trace=read,write \
  -e inject=read:error=EINTR:when=1 -e inject=write:retval=0:when=1 "$bin" -i big -o w1)"
# Kernels before 5.8 lack faccessat2, and container profiles older than
# the call refuse it with EPERM: the tool then asks of the file's /proc
# name, with the same answer (root writes a write-only output, another
# user's run refuses it untouched).  Where there is no /proc either
# (an empty one in a mount namespace of the group's own), no check can be
# made, and the output is written as a shell's > would write it.
printf 'keep' > wo; chmod 200 wo; cp big big0
noproc=()
if [ "$(id -u)" != 0 ]; then
  skip1 "no /proc: a mount namespace of its own needs root"
elif ! unshare -m --propagation private true 2> /dev/null; then
  skip1 "no /proc: unshare -m is not permitted here"
else
  noproc=(unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs /proc && exec "$@"' sh)
  # A sanitizer's runtime reads /proc as it starts.
  "${noproc[@]}" "$bin" -i big -o np > /dev/null 2>&1 ||
    { noproc=(); skip1 "no /proc: the binary cannot start without it (a sanitizer's runtime)"; }
fi
unpriv "no faccessat2: another user's write-only output" && u=1 || u=
for e in ENOSYS EPERM; do
  for p in proc noproc; do
    pre=(); [ $p == noproc ] && { [ ${#noproc[@]} -gt 0 ] || continue; pre=("${noproc[@]}"); }
    # The first call only: an emulator (qemu-user) makes the /proc one
    # with faccessat2 too.
    noacc() { st -o tr -e trace=faccessat2 -e inject=faccessat2:error=$e:when=1 "${pre[@]}" "$@" -i big -o wo; }
    if [ "$(id -u)" == 0 ]; then
      printf 'keep' > wo
      ck "faccessat2 $e, $p: root writes a write-only output" "0||$e" "$(runc noacc "$bin")|$(grep -o -m 1 $e tr)"
      sameconv wo big
    fi
    [ -n "$u" ] || continue
    printf 'keep' > wo; chmod 200 wo; [ ${#as[@]} == 0 ] || chown 65534 wo
    want="1|open fail:big:wo|$e|$(printf keep | md5sum)"
    [ $p == noproc ] && want="0||$e|$(conv big | md5sum)"
    ck "faccessat2 $e, $p: another user's write-only output" "$want" \
      "$(runc noacc "${as[@]}" "$bin")|$(grep -o -m 1 $e tr)|$(chmod 600 wo; md5sum < wo)"
  done
done
# A file system that refuses ftruncate but honours O_TRUNC at an open
# (some FUSE and network ones): the output is emptied by an O_TRUNC open of
# its /proc name, the file itself, and written whole, as a shell's > would
# write it.  Without /proc, an output that holds data is refused untouched,
# and an empty one written.
noft() { st -o tr -e trace=ftruncate,ftruncate64,openat -e inject=ftruncate,ftruncate64:error=EPERM "$@" -i big -o ft; }
echo old > ft
ck "ftruncate refused: emptied by an O_TRUNC open of its /proc name" "0||1" \
  "$(runc noft "$bin")|$(grep -c '^openat(AT_FDCWD, "/proc/self/fd/[0-9]*", O_WRONLY|O_TRUNC) = [0-9]' tr)"
sameconv ft big
if [ ${#noproc[@]} -gt 0 ]; then
  echo old > ft
  ck "ftruncate refused, no /proc: an output with data refused untouched" "1|open fail:big:ft|old" \
    "$(runc noft "${noproc[@]}" "$bin")|$(cat ft)"
  : > ft; ck "ftruncate refused, no /proc: an empty output written" "0|" "$(runc noft "${noproc[@]}" "$bin")"
  sameconv ft big
fi
# The name gone between the O_EXCL open and the next, which makes it
# afresh: the new file is written, whatever mode the umask gives it, as
# > would write it, never refused and left behind empty.
if unpriv "a name gone between the opens"; then
  mkdir -m 777 vg && echo old > vg/o
  ck "a name gone between the opens: written" "0|" \
    "$(halt openat 1 'rm vg/o' -P vg/o sh -c 'umask 0477 && exec "$@"' sh "${as[@]}" "$bin" -i big -o vg/o)"
  ck "a name gone between the opens: its mode" "200" "$(stat -c %a vg/o)"
  chmod 600 vg/o; sameconv vg/o big
fi
# held WHO OUT CHANGE: tr (as a shell's > opens its output) or the tool,
# from big into OUT, with OUT's first open held back until CHANGE: the
# name changes hands between any look at it and the open.  What the name
# turned out to be decides, as for >: a FIFO is written for its reader, a
# file emptied and written, and no open releases a FIFO's reader or
# writer only to close.
held() {
  if [ $1 == tr ]; then
    hold openat 1 10000000 "$3" -P "$2" sh -c 'exec tr "[" "\t" < big > "$0"' "$2"
  else
    hold openat 1 10000000 "$3" -P "$2" "$bin" -i big -o "$2"
  fi
}
# What a run left: whether it ended well, the name's type and content, a
# FIFO reader's bytes (their sum where a second writer's line may land
# anywhere among them) and whether that writer's line went.
left() {
  echo "$([ "${1%%|*}" == 0 ] && echo ok || echo failed) $(stat -c %F o) $([ -f o -a -r o ] && md5sum < o | cut -c 1-8)" \
    "$([ -f got -a ! -f wst ] && md5sum < got | cut -c 1-8) $(stat -c %s got 2> /dev/null) $(cat wst 2> /dev/null)"
}
rd='timeout 60 cat o > got &'
# A writer waiting on the FIFO, and the reader only once it and the held
# run both wait.
wr='timeout 60 sh -c "echo w > o && echo sent > wst" & waitw $! wait_for_partner; waitw $hp wait_for_partner; '$rd
other=; [ "$(id -u)" == 0 ] && other=': > o.new; chmod 0 o.new; chown 65534 o.new'
[ -n "$other" ] || skip1 "a FIFO that became another user's file: giving it away needs root"
# Each case for tr and for the tool, all side by side, each in a folder of
# its own: BEFORE|NEW|AFTER: o as BEFORE made it; NEW, made ready as o.new,
# moved over it while the open is held (none: o goes), so that the hold
# need last for one rename only, which 10 s leaves ample room for on a busy
# machine; then AFTER, a FIFO's reader or writer, comes.
n=0
while IFS="|" read -r before new after; do
  [ -n "$before$new$after" ] || continue
  n=$((n + 1)) && echo "o was '$before', became '$new' ($after)" > case.$n
  chg="rm o; $after"; [ -z "$new" ] || chg="mv -T o.new o; $after"
  for k in tr sv; do
    mkdir $k.$n && (cd $k.$n && cp ../big . && eval "$before" && eval "$new" && left "$(held $k o "$chg"; wait)" > ../$k.$n.left) &
  done
done <<EOF
echo old > o|mkfifo o.new|$rd
echo old > o|mkfifo o.new|$wr
|mkfifo o.new|$rd
mkfifo o|echo keep > o.new|
mkfifo o|: > o.new; chmod 0 o.new|
mkfifo o|$other|
mkfifo o||
mkfifo o|ln -s /dev/null o.new|
ln -s /dev/null o|: > o.new; chmod 0 o.new|
EOF
wait
for ((k = 1; k <= n; k++)); do ck "$(cat case.$k): as with tr" "$(cat tr.$k.left)" "$(cat sv.$k.left)"; done
# A FIFO's reader and a waiting writer got all of the data.
ck "a reader waiting on the FIFO got the data" "ok fifo  $(conv big | md5sum | cut -c 1-8) $(stat -c %s big) " "$(cat sv.1.left)"
ck "a writer waiting on the FIFO: both writers' bytes read" "$(($(stat -c %s big) + 2)) sent" "$(cut -d ' ' -f 5,6 sv.2.left)"
ck "an absent name that became a link to the input" "1|open fail:big:o4" "$(held sv o4 'ln big o4')"
ck "the input left as it was" "" "$(cmp big big0 2>&1)"
