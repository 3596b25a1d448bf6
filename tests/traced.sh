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
# Kernels before 5.8 cannot ask whether a descriptor's file may be read;
# the tool then asks of its /proc name, with the same answer: root writes
# a write-only output, another user's run refuses it untouched.
printf 'keep' > wo; chmod 200 wo; cp big big0
enosys() { st -o tr -e trace=faccessat2 -e inject=faccessat2:error=ENOSYS "$@" -i big -o wo; }
[ "$(id -u)" != 0 ] || { ck "no faccessat2: root writes a write-only output" "0|" "$(runc enosys "$bin")"; sameconv wo big; }
if unpriv "no faccessat2: a write-only output"; then
  printf 'keep' > wo; [ ${#as[@]} == 0 ] || chown 65534 wo
  ck "no faccessat2: a write-only output refused untouched" "1|open fail:big:wo|ENOSYS|keep" \
    "$(runc enosys "${as[@]}" "$bin")|$(grep -o -m 1 ENOSYS tr)|$(chmod 600 wo; cat wo)"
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
