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
ck "an existing file and FIFO opened with O_CREAT" "1 1" "$(grep -c '"ex", .*O_CREAT' tr) $(grep -c '"ef", .*O_CREAT' tr2)"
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
# held OUT CHANGE: the tool from big into OUT with OUT's first open held
# back until CHANGE: the name changes hands between the tool's look and its
# open.
held() { hold openat 1 2000000 "$2" -P "$1" "$bin" -i big -o "$1"; }
cp big big0; : > o1; mkfifo o3
# Of all that may take a vanished FIFO's place, only the empty file of
# mode 0 that the tool itself made is removed.
ck "a file that became a FIFO" "1|open fail:big:o1" "$(held o1 'rm o1; mkfifo -m 0 o1')"
ck "a file that became a FIFO: left" "p" "$(stat -c %A o1 | cut -c1)"
other=; [ "$(id -u)" == 0 ] && other=': > o2; chmod 0 o2; chown 65534 o2'
[ -n "$other" ] || skip1 "a FIFO that became another user's file: giving it away needs root"
for c in 'echo keep > o2' ': > o2' ': > o2; chmod 1000 o2' 'echo keep > o2; chmod 0 o2' ${other:+"$other"}; do
  rm -f o2; mkfifo o2; was=$(held o2 "rm o2; $c; snap o2 > o2.was")
  ck "a FIFO that became a file ($c)" "1|open fail:big:o2" "$was"
  ck "a FIFO that became a file ($c): left as it was" "$(cat o2.was)" "$(snap o2)"
done
ck "a FIFO that vanished" "1|open fail:big:o3" "$(held o3 'rm o3')"
ck "a FIFO that vanished: nothing made in its place" "absent" "$(snap o3)"
ck "an absent name that became a link to the input" "1|open fail:big:o4" "$(held o4 'ln big o4')"
ck "the input left as it was" "" "$(cmp big big0 2>&1)"
