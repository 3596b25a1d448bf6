# Many machines: doc/many-machines.md's two GNU parallel recipes as printed, against
# two hosts on loopback addresses, each an sshd of this test's own (hosts,
# below).  The scratch folder is the folder that every host sees.  Nothing
# is written outside it, and whatever the hosts keep goes with their
# namespaces.
needroot "an sshd that logs in as root"
PATH=$PATH:/usr/sbin:/sbin
need sshd ssh ssh-keygen parallel unshare nsenter perl
ssh-keygen -q -t ed25519 -N '' -f hostkey && ssh-keygen -q -t ed25519 -N '' -f key && cp key.pub authkeys ||
  skipall "ssh-keygen failed"
export PARALLEL_HOME=$t/phome
# The home that sshd gives the jobs, whatever HOME says here.
home=$(getent passwd "$(id -un)" | cut -d: -f6)
[ -d "$home" ] && [ -d /usr/local/bin ] || skipall "no home folder for $(id -un), or no /usr/local/bin"
case $t/ in "$home"/*) skipall "the scratch folder $t lies in the home folder, which each host has of its own" ;; esac
up() { (exec 3<> /dev/tcp/$1/$port) 2> /dev/null; }
printf '%s\n' "HostKey $t/hostkey" "PidFile none" "AuthorizedKeysFile $t/authkeys" "PermitRootLogin prohibit-password" \
  "PasswordAuthentication no" "KbdInteractiveAuthentication no" "UsePAM no" "StrictModes no" "PrintMotd no" > sshd_config
# Simulated hosts, for this test and for the bench below:
#   hosts CG...  starts host K (h1, h2, ...) on 127.0.0.(K+1), one for each
#                CG: the file that cpug set cg to, for a host whose every
#                process (sshd, each login, each job) runs in that cgroup,
#                or - for none.  Writes the ssh configuration "hosts" in
#                this folder, which names them and one more, on the next
#                address, where nothing listens.  Sets hp[K] to the pid
#                that holds host K and hd[K] to its home folder as seen
#                from here.  All listen on one port, in $port.  Skips the
#                group if they cannot be started.
#                Hosts started before are stopped first.
#   hstop K      stops host K: its sshd, its logins and their jobs end at
#                once, as in a crash.  The hosts left are stopped on exit.
# A host is an sshd in mount, UTS and PID namespaces of its own, named as
# in the ssh configuration (the recipes name their files after it), where
# tmpfs file systems cover /run (for its privilege separation), the home folder,
# where the host keeps its own files, and /usr/local/bin, which puts the
# tool on the PATH that sshd gives root.  hp[K] is unshare, which this
# shell holds as its child until it is waited for, so its number cannot
# pass to another process meanwhile; its death kills the namespace's first
# process (--kill-child), which takes every process in it along.
# host CG ADDR NAME: incg's own line, run so that $! is unshare itself (a
# function in the background would be a shell of its own around it).
hp=() hd=()
hdown() { local k; for k in "${!hp[@]}"; do hstop $k; done; }
undo hdown
host() {
  sh -c 'echo $$ > "$0" && exec "$@"' "$1" unshare -m -u -p -f --mount-proc --propagation private --kill-child sh -c 'hostname "$5" &&
    mount -t tmpfs tmpfs /run &&
    mkdir -m 755 /run/sshd && mount -t tmpfs -o mode=700 tmpfs "$3" && mount -t tmpfs tmpfs /usr/local/bin &&
    ln -s "$4" /usr/local/bin/sorvane && exec "$0" -D -e -f "$1" -o "ListenAddress $2"' \
    "$(command -v sshd)" "$t/sshd_config" "$2:$port" "$home" "$bin" "$3" 2>> "$t/sshd.log" &
}
hstop() {
  [ -n "${hp[$1]:-}" ] || return 0
  kill -KILL "${hp[$1]}" 2> /dev/null; wait "${hp[$1]}" 2> /dev/null
  # The namespace goes as the kernel gets round to it: gone once nothing
  # answers on its address.
  while up "127.0.0.$(($1 + 1))"; do sleep 0.05; done
  hp[$1]= hd[$1]=
}
hosts() {
  local try k n=$# c all
  hdown
  for try in 1 2 3; do
    port=$((20000 + RANDOM % 40000)) all=1
    for ((k = 1; k <= n + 1; k++)); do up 127.0.0.$((k + 1)) && continue 2; done
    k=0
    for c; do
      k=$((k + 1))
      [ "$c" != - ] || c=/dev/null
      host "$c" 127.0.0.$((k + 1)) h$k
      hp[k]=$!
    done
    for ((k = 1; k <= n; k++)); do
      until up 127.0.0.$((k + 1)); do kill -0 "${hp[k]}" 2> /dev/null || { all=; break 2; }; sleep 0.05; done
    done
    [ -n "$all" ] && break
    for ((k = 1; k <= n; k++)); do hstop $k; done
  done
  [ -n "$all" ] || { cat sshd.log; skipall "no sshd could be started here"; }
  for ((k = 1; k <= n; k++)); do
    hd[k]=/proc/${hp[k]}/root$home
    [ "$(readlink /proc/${hp[k]}/ns/mnt)" != "$(readlink /proc/$$/ns/mnt)" ] || skipall "the hosts have no namespaces of their own"
    printf '%s\n' "Host h$k" "  HostName 127.0.0.$((k + 1))"
  done > "$t/hosts"
  printf '%s\n' "Host h$k" "  HostName 127.0.0.$((k + 1))" "Host *" "  Port $port" "  User root" "  IdentityFile $t/key" \
    "  IdentitiesOnly yes" "  UserKnownHostsFile $t/known" "  StrictHostKeyChecking accept-new" "  BatchMode yes" \
    "  LogLevel ERROR" >> "$t/hosts"
  for ((k = 1; k <= n; k++)); do ssh -F "$t/hosts" h$k true || skipall "cannot log in to h$k"; done
}
# Small file systems for the full disks, mounted before the hosts start so
# that they see them too: lists holds the lists of a run, outs the files it
# converts.
mkdir lists outs && mount -t tmpfs -o size=64k tmpfs lists && undo umount -l "$t/lists" &&
  mount -t tmpfs -o size=1m tmpfs outs && undo umount -l "$t/outs" || skipall "cannot mount a tmpfs here"
# Two hosts; h3, on 127.0.0.4, cannot be reached.
hosts - -
# Each host's own folder, seen from here.
d1=${hd[1]}/data d2=${hd[2]}/data
mkdir "$d1" "$d2" || skipall "the hosts' folders cannot be reached from here"
# The page's blocks, as printed, each picked by what it alone holds.
blk() { awk -v k="$1" '/^```bash$/ { b = ""; f = 1; next } /^```$/ && f { f = 0; if (index(b, k)) printf "%s", b; next } f { b = b $0 "\n" }' "$top/doc/many-machines.md"; }
b1=$(blk --retries) b2=$(blk '--nonall --tag') b3=$(blk 'rm -f again')
ck "the recipes found, for hosts h1 and h2" "1 1 1" \
  "$(grep -c -- '-S h1,h2 ' <<< "$b1") $(grep -c -- '-S h1,h2 ' <<< "$b2") $(grep -c -- '-S h1,h2 ' <<< "$b3")"
# The page's ssh configuration, after this test's, whose addresses and
# keys come first and so are the ones taken.
cfg=$(awk '/^    Host h1$/ { f = 1 } f && !NF { exit } f { print substr($0, 5) }' "$top/doc/many-machines.md")
ck "the page's ssh configuration, with master connections" "1" "$(grep -c '^  ControlMaster auto$' <<< "$cfg")"
conf() { cat "$t/hosts" && printf '%s\n' "$cfg"; }
# asuser SCRIPT: SCRIPT in this folder in a new shell in a UTF-8 locale, as
# a user who has the tool only on the hosts: none on the PATH, an empty
# /usr/local/bin, and a home of a fresh tmpfs with an empty ~/.ssh.  It
# runs in a PID namespace of its own, whose end takes the ssh master
# connections along.  Its status in st, what it printed in out,
# parallel's statuses in pst (all in the scratch folder).
asuser() {
  rm -f "$t/pst"
  env -u LC_ALL t=$t LANG=C.UTF-8 unshare -m -p -f --mount-proc --kill-child --propagation private bash -c '
    mount -t tmpfs -o mode=700 tmpfs "$1" && mkdir -m 700 "$1/.ssh" && mount -t tmpfs tmpfs /usr/local/bin || exit 9
    parallel() { command parallel "$@"; local s=$?; echo $s >> "$t/pst"; return $s; }; eval "$0"' "$1" "$home" > "$t/out" 2>&1
  echo $? > "$t/st"
}
res() { echo $(cat "$t/pst") $(cat "$t/st"); }
# Left as they were by a rerun: their times are set far back, which a
# conversion would bring to now.
old() { touch -d @1000 -- "$@"; }
kept() { ck "$1 not converted again" "1000" "$(stat -c %Y -- "$1")"; }
# sorvane's and mv's lines, the temporary name's end made plain.
why() { grep -a 'fail:\|mv: ' "$t/out" | LC_ALL=C sed 's/\.tsv\.h[0-9]*\.[0-9]*\.[0-9]*$/.tsv.X/' | LC_ALL=C sort | tr '\n' '|'; }
tmps() { find "$@" -name '*.tsv.h*.*.*' | wc -l; }
bad=$'\001\377 [x].txt' ng=$'\377gone.txt'

# A folder every host sees.
mkdir job && cd job && conf > ssh_config || exit 1
printf 'a[1\n' > a.txt; printf 'b [2[\n' > 'b c.txt'; printf 'd[3\n' > 'd e.txt'; printf 'q[4\n' > "q'u\"o.txt"
printf '[5\n' > -x.txt; printf 'z[6\n' > "$bad"; head -c 300000 /dev/urandom | tr '\000-\077' '[' > big.txt
# -m.txt opens, and its first read fails; gone.txt and another, named in
# bytes that are not UTF-8, are missing, and an output of an earlier run
# stands in gone.txt's output's place; a folder stands in d e.tsv's.
ln -s -- /proc/self/mem -m.txt; printf 'old\n' > gone.tsv; old gone.tsv; mkdir 'd e.tsv' && : > 'd e.tsv/x'
printf '%s\n' a.txt 'b c.txt' big.txt gone.txt "q'u\"o.txt" -m.txt -x.txt "$bad" 'd e.txt' "$ng" > list; cp list again
g=$(snap gone.tsv)
asuser "$b1"
ck "inputs failed: the block fails" "1" "$(cat "$t/st")"
ck "the inputs not converted listed, in the list's order, and printed as they are" \
  "gone.txt|-m.txt|d e.txt|$ng|;gone.txt|-m.txt|d e.txt|$ng|" "$(tr '\n' '|' < again);$(tail -n 4 "$t/out" | tr '\n' '|')"
ck "why each failed" "mv: cannot overwrite directory 'd e.tsv' with non-directory|open fail:gone.txt:gone.tsv.X|open fail:$ng:${ng%.txt}.tsv.X|read fail:-m.txt|" "$(why)"
ck "the failed runs: an old output as it was, no partial one, the folder as it was, no temporary file" \
  "$g|absent|x|0" "$(snap gone.tsv)|$(snap ./-m.tsv)|$(ls 'd e.tsv')|$(tmps .)"
for f in a 'b c' big "q'u\"o" -x "${bad%.txt}"; do sameconv "./$f.tsv" "./$f.txt"; done
ck "a new output's mode, as the umask leaves it" "$(printf %o $((0666 & ~$(umask))))" "$(stat -c %a a.tsv)"
rm -- -m.txt && printf 'm[7\n' > -m.txt && printf 'g[8\n' > gone.txt && printf 'h[9\n' > "$ng" && rm -r 'd e.tsv' || exit 1
old a.tsv -x.tsv "${bad%.txt}.tsv"
asuser "$b1"
ck "the rerun" "0 0|" "$(res)|$(cat again)"
for f in gone -m 'd e' "${ng%.txt}"; do sameconv "./$f.tsv" "./$f.txt"; done
for f in a.tsv -x.tsv "${bad%.txt}.tsv"; do kept "$f"; done
old ./*.tsv
asuser "$b1"
ck "all done: a rerun converts nothing, says nothing" "0 0|" "$(res)|$(cat "$t/out")"
for f in ./*.tsv; do kept "$f"; done
# h3 cannot be reached: the others take its pieces.
rm -f ./*.tsv && cp list again
asuser "${b1/-S h1,h2 /-S h1,h2,h3 }"
ck "a host down: the run ends complete" "0|" "$(cat "$t/st")|$(cat again)"
while read -r f; do sameconv "./${f%.txt}.tsv" "./$f"; done < list
# The last line, on a done cut short by a full disk where the cut name is
# another input's: that input stays listed.
(mkdir ../cut && cd ../cut && printf '%s\n' x.txt y.t y.txt > again && printf 'x.txt\ny.t' > done &&
  eval "$(sed -n '/^LC_ALL=C sed/,$p' <<< "$b1")" > out; echo $? > st)
ck "a done cut short: its last line does not count" "1|y.t|y.txt|" "$(cat ../cut/st)|$(tr '\n' '|' < ../cut/again)"
# h1 is lost while it holds a piece: its tool, once it has said so, waits
# on a FIFO that nothing opens, until the test stops h1.
rm -f ./*.tsv && cp list again && mkfifo "${hd[1]}/fifo" &&
  printf '#!/bin/sh\n: > %q/held && read x < ~/fifo\n' "$PWD" > "$t/slow" &&
  chmod 755 "$t/slow" && ln -sf "$t/slow" "/proc/${hp[1]}/root/usr/local/bin/sorvane" || exit 1
asuser "$b1" &
a=$!
while [ ! -e held ] && kill -0 $a 2> /dev/null; do sleep 0.05; done
ck "h1 holds a piece" "1" "$([ -e held ] && echo 1)"
hstop 1; wait $a; rm -f held
ck "h1 lost mid-run: h2 takes its piece, and the run ends complete" "0|" "$(cat "$t/st")|$(cat again)"
while read -r f; do sameconv "./${f%.txt}.tsv" "./$f"; done < list
ck "what the lost host left: a temporary file or more" "1" "$([ "$(tmps .)" -ge 1 ] && echo 1)"
cd .. || exit 1
# New hosts, for what follows.
hosts - -
d1=${hd[1]}/data d2=${hd[2]}/data
mkdir "$d1" "$d2" || exit 1

# The disk is full where the lists live: the outputs are made, but nothing
# can record them, and again stays as it was.
mkdir src && for i in $(seq 40); do printf 'l%d[\n' $i > src/f$i.txt; done && cd lists && conf > ssh_config &&
  printf '../src/f%d.txt\n' $(seq 40) > again && cp again ../fulllist && { head -c 1M /dev/zero > filler; } 2> /dev/null
asuser "$b1"
ck "lists on a full disk: the block fails, again as it was" "1|" "$(cat "$t/st")|$(cmp again ../fulllist 2>&1)"
rm filler
asuser "$b1"
ck "room again: the rerun" "0|" "$(cat "$t/st")|$(cat again)"
for i in $(seq 40); do sameconv ../src/f$i.tsv ../src/f$i.txt; done
# The disk is full where the outputs go: those that do not fit are listed,
# with nothing under their names.
cd "$t" && mkdir job2 && cd job2 && conf > ssh_config || exit 1
for i in 1 2 3 4 5 6; do head -c 131072 /dev/urandom | tr '\000-\077' '[' > ../outs/o$i.txt; done
printf '../outs/o%d.txt\n' 1 2 3 4 5 6 > list && cp list again
asuser "$b1"
ck "outputs on a full disk: the block fails, some listed, no temporary file" "1|1|0" \
  "$(cat "$t/st")|$([ -s again ] && echo 1)|$(tmps ../outs)"
while read -r f; do
  if grep -qxF -- "$f" again; then ck "$f listed: nothing under its output's name" "absent" "$(snap "${f%.txt}.tsv")"
  else sameconv "${f%.txt}.tsv" "$f"; fi
done < list
mount -o remount,size=4m "$t/outs" || exit 1
asuser "$b1"
ck "room again: the rerun" "0|" "$(cat "$t/st")|$(cat again)"
while read -r f; do sameconv "${f%.txt}.tsv" "$f"; done < list
cd .. || exit 1

# Files on each host's own disks: the same path, other files.  On h1 a
# folder matches *.txt, and another stands in d e.tsv's place; h2 has a
# list of its own, which leaves out w.txt and names gone.txt, missing
# with an output of an earlier run in its output's place, and another
# missing input named in bytes that are not UTF-8.  h3 cannot be reached.
(cd "$d1" && printf 'a[1\n' > a.txt && printf 'b [2[\n' > 'b c.txt' && printf 'd[3\n' > 'd e.txt' &&
  printf 'q[4\n' > "q'u\"o.txt" && printf '[5\n' > -x.txt && mkdir sub dir.txt 'd e.tsv' && printf 's[6\n' > sub/s.txt &&
  printf 'z[6\n' > "$bad" && head -c 300000 /dev/urandom | tr '\000-\077' '[' > big.txt) &&
  (cd "$d2" && printf 'x[1\n' > x.txt && printf 'y [2\n' > 'y z.txt' && printf 'w[3\n' > w.txt && printf 'old\n' > gone.tsv &&
    printf '%s\n' x.txt gone.txt 'y z.txt' "$ng" > again) && mkdir own && conf > own/ssh_config && cd own || exit 1
g=$(snap "$d2/gone.tsv")
asuser "${b2/-S h1,h2 /-S h1,h2,h3 }"
ck "two hosts with failed inputs and one not reached: the status" "3 3" "$(res)"
ck "the failed inputs, by host, as they are" "h1	d e.txt|h1	dir.txt|h2	gone.txt|h2	$ng|" "$(LC_ALL=C sort failed | tr '\n' '|')"
ck "the host not reached, named" "1" "$(grep -c "^h3	ssh: connect to host 127.0.0.4 port $port: " "$t/out")"
ck "why each failed, by host" "h1	mv: cannot overwrite directory 'd e.tsv' with non-directory|h1	open fail:dir.txt:dir.tsv.X|h2	open fail:gone.txt:gone.tsv.X|h2	open fail:$ng:${ng%.txt}.tsv.X|" "$(why)"
ck "nothing here but the report" "failed ssh_config " "$(ls1)"
ck "the hosts' lists" "d e.txt|dir.txt|;gone.txt|$ng|" "$(LC_ALL=C sort "$d1/again" | tr '\n' '|');$(tr '\n' '|' < "$d2/again")"
for f in a 'b c' big "q'u\"o" -x "${bad%.txt}" sub/s; do sameconv "$d1/$f.tsv" "$d1/$f.txt"; done
for f in x 'y z'; do sameconv "$d2/$f.tsv" "$d2/$f.txt"; done
ck "what failed, and what h2's list leaves out: not converted, an old output as it was, no temporary file" \
  "absent|$g|absent|0" "$(snap "$d1/dir.tsv")|$(snap "$d2/gone.tsv")|$(snap "$d2/w.tsv")|$(tmps "$d1" "$d2")"
rmdir "$d1/dir.txt" "$d1/d e.tsv" && printf 'r[7\n' > "$d1/dir.txt" && printf 'g[8\n' > "$d2/gone.txt" &&
  printf 'h[9\n' > "$d2/$ng" || exit 1
old "$d1/a.tsv" "$d1/-x.tsv" "$d1/sub/s.tsv" "$d2/x.tsv"
asuser "$b2"
ck "the rerun: nothing failed, each host's list kept empty" "0 0||0 0 " \
  "$(res)|$(cat failed)|$(stat -c %s "$d1/again" "$d2/again" | tr '\n' ' ')"
sameconv "$d1/d e.tsv" "$d1/d e.txt"; sameconv "$d1/dir.tsv" "$d1/dir.txt"; sameconv "$d2/gone.tsv" "$d2/gone.txt"
sameconv "$d2/${ng%.txt}.tsv" "$d2/$ng"
for f in "$d1/a.tsv" "$d1/-x.tsv" "$d1/sub/s.tsv" "$d2/x.tsv"; do kept "$f"; done
ck "w.txt left out again, nothing but outputs left beside the inputs" "absent|" \
  "$(snap "$d2/w.tsv")|$(ls -A "$d1" "$d2" | grep -x 'done\|left')"
old "$d1"/*.tsv "$d2"/*.tsv
asuser "$b2"
ck "all done: a rerun converts nothing" "0 0|" "$(res)|$(cat failed)"
for f in "$d1"/*.tsv "$d2"/*.tsv; do kept "$f"; done
# Starting over, with one host that has no files: the other lists all of
# its own, w.txt too.
rm -r "$d1" && mkdir "$d1" || exit 1
asuser "$b3; $b2"
ck "started over, one host with no files" "0 0 0|" "$(res)|$(cat "$t/out" failed)"
sameconv "$d2/w.tsv" "$d2/w.txt"
ck "the host with no files: an empty list" "again 0" "$(ls -A "$d1") $(stat -c %s "$d1/again")"
# h1's folder is full: nothing converts there, and its list stays as it
# was.
nsenter -t "${hp[1]}" -m mount -t tmpfs -o size=64k tmpfs "$home/data" && printf 'f[1\n' > "$d1/f.txt" &&
  printf 'f.txt\n' > "$d1/again" || exit 1
{ head -c 1M /dev/zero > "$d1/filler"; } 2> /dev/null
asuser "$b2"
ck "a host's folder full: it fails, its list as it was" "1 1|f.txt|absent|0" \
  "$(res)|$(cat "$d1/again")|$(snap "$d1/f.tsv")|$(tmps "$d1")"
rm "$d1/filler"
asuser "$b2"
ck "room again: the rerun" "0 0|" "$(res)|$(cat "$d1/again")"
sameconv "$d1/f.tsv" "$d1/f.txt"

# bench/run times its rows here, on hosts of their own: sshd's as above,
# each in a CPU cgroup of its own, h1-h4 at a quarter core, h5 at an
# eighth (a host at half the others' speed), h6-h9 at a whole core.  The
# scratch folder is where bench/run put it, on a tmpfs, which every host
# sees at the same path.  Each row (tm) is timed in three rounds: T1, the
# README's "Many files at once" line inside h1, as one host converts the
# whole set alone; the shared-folder recipe as printed, with the page's
# ssh configuration and four pieces a host, on 1, 2 and 4 hosts and with
# h5 in place of h4; F, the recipe with one small file a host, on four
# quarter-core hosts and on four whole cores, with a login and parallel's
# own start here apart, its parts.  The sets: equal files, each set as
# long for one host as ten starts or more (hard links to one file, so
# that only the outputs take memory); the same bytes with a third in one
# file, which lands in the middle of the list; many small files.
if [ -n "${SORVANE_BENCH:-}" ]; then
  c=()
  for q in 25000 25000 25000 25000 12500 100000 100000 100000 100000; do
    cpug h$((${#c[@]} + 1)) $q || skipall "no CPU cgroup with a quota can be made here"
    c+=("$cg")
  done
  hosts "${c[@]}"
  # The hosts stop, and every process of theirs is gone, before their
  # cgroups are removed, which a cgroup with a process in it refuses.
  hfree() {
    local g k
    hdown
    for g in "${c[@]}"; do for ((k = 0; k < 200 && $(wc -l < "$g") > 0; k++)); do sleep 0.05; done; done
  }
  undo hfree
  xl=$(awk '/^```sh$/ { b = ""; f = 1; next } /^```$/ && f { f = 0; if (index(b, "xargs -0")) printf "%s", b; next } f { b = b $0 "\n" }' \
    "$top/README.md")
  ck "the README's xargs line found, and the recipe's divisor for two hosts" "1 1" \
    "$(grep -c 'xargs -0 -n 1 -P' <<< "$xl") $(grep -c '/ 8 + 1' <<< "$b1")"
  # The CPU time, in clock ticks, that the hosts' processes used, those
  # that ended included (their parents reaped them).
  hcpu() {
    local k p
    for k in "${!hp[@]}"; do [ -z "${hp[k]}" ] || desc "${hp[k]}"; done |
      while read -r p; do awk '{ print $14 + $15 + $16 + $17 }' "/proc/$p/stat" 2> /dev/null; done | awk '{ s += $1 } END { print s + 0 }'
  }
  # KEY CMD...: a row: KEY, CMD's time and status, the CPU time that it
  # used here (user, system) and the hosts' CPU time meanwhile, in seconds.
  TIMEFORMAT='%R %U %S'
  tm() {
    local s h=$(hcpu) st
    s=$({ time "${@:2}" > /dev/null 2>&1; } 2>&1); st=$?
    echo "$1 ${s% * *} $st ${s#* } $((($(hcpu) - h) * 1000 / $(getconf CLK_TCK)))e-3"
  }
  one() { incg "${c[0]}" env PATH="$r/as/tool:$PATH" sh -c "$xl"; }
  # The recipe on hosts $1, cut into four pieces a host as the page says,
  # as a user in a new shell, with no master connection left from a run
  # before.
  on() {
    local h=${1//[^,]/}
    rm -f ./*.tsv && cp list again && asuser "$(sed "s|-S h1,h2 |-S $1 |; s|/ 8 + 1|/ $((4 * (${#h} + 1))) + 1|" <<< "$b1")" &&
      return "$(cat "$t/st")"
  }
  mkdir "$t/b" && cd "$t/b" && head -c $((48 << 20)) /dev/urandom | tr '\000-\077' '[' > m48 || exit 1
  mk() { # mk SET: the set's folder, its files listed as the page says
    mkdir "$1" && conf > "$1/ssh_config" && cd "$1" || exit 1
    case $1 in
      one) for i in 1 2 3 4; do printf 'a[b\n' > f$i.txt; done ;;
      eq) for i in $(seq 100); do ln ../m48 f$i.txt; done ;;
      big) for i in $(seq 67); do ln ../m48 f$i.txt; done && rm f34.txt && for i in $(seq 33); do cat ../m48; done > f34.txt ;;
      small) for i in $(seq 1250); do printf 'line %d [x[y\n' $i > f$i.txt; done ;;
    esac
    printf '%s\n' *.txt > list && cd ..
  }
  for s in one eq big small; do mk $s; done
  # Untimed: the first writes to the tmpfs and parallel's first start cost more.
  (cd big && one && rm -f ./*.tsv && cd ../one && on h1,h2,h3,h4) > /dev/null 2>&1
  for round in 1 2 3; do
    echo "load $(cut -d ' ' -f 1 /proc/loadavg) 0 0 0 0"
    cd one && tm login ssh -F ssh_config -o ControlPath=none h1 true &&
      tm loginfull ssh -F ssh_config -o ControlPath=none h6 true &&
      tm plocal parallel true ::: 1 && tm f on h1,h2,h3,h4 && tm ffull on h6,h7,h8,h9 && cd .. || exit 1
    cd eq && rm -f ./*.tsv && tm eq.t1 one && tm eq.1 on h1 && tm eq.2 on h1,h2 && tm eq.4 on h1,h2,h3,h4 &&
      tm eq.half on h1,h2,h3,h5 && rm -f ./*.tsv && cd .. || exit 1
    cd big && tm big.t1 one && rm -f ./*.tsv && tm big.alone incg "${c[0]}" "$bin" -i f34.txt -o f34.tsv &&
      tm big.4 on h1,h2,h3,h4 && rm -f ./*.tsv && cd .. || exit 1
    cd small && tm small.t1 one && tm small.4 on h1,h2,h3,h4 && rm -f ./*.tsv && cd .. || exit 1
  done > "$SORVANE_BENCH"
  # Copying each file to a host and back, over two hosts of a whole core
  # (h6, h7), against the README's line here: for the page's claim.
  if command -v rsync > /dev/null; then
    { cat "$t/hosts"; printf '  %s\n' "ControlMaster auto" "ControlPath $t/cm-%h" "ControlPersist 60"; } > "$t/shipcfg"
    ship() {
      for h in h6 h7; do ssh -F "$t/shipcfg" -fN $h; done
      cp "$bin" sorvane && parallel --ssh "ssh -F $t/shipcfg" -S h6,h7 --filter-hosts --rsync-opts '-rlDzR --ignore-missing-args' \
        --basefile sorvane --transferfile {} --return {.}.tsv --cleanup './sorvane -i {} -o {.}.tsv' :::: list
      for h in h6 h7; do ssh -F "$t/shipcfg" -O exit $h; done; rm sorvane
    }
    here() { env PATH="$r/as/tool:$PATH" sh -c "$xl"; }
    mkdir ship && cd ship || exit 1
    for i in $(seq 200); do printf 'line %d [x[y\n' $i > f$i.txt; done
    printf '%s\n' *.txt > list && tm here.200 here && rm -f ./*.tsv && tm ship.200 ship && rm -f ./*.txt ./*.tsv || exit 1
    head -c $((128 << 20)) /dev/urandom | tr '\000-\077' '[' > f1.txt && for i in 2 3 4; do ln f1.txt f$i.txt; done
    printf '%s\n' *.txt > list && tm here.big here && rm -f ./*.tsv && tm ship.big ship && cd .. || exit 1
  fi >> "$SORVANE_BENCH"
  echo "tmpfs $([ "$(stat -f -c %T .)" == tmpfs ] && echo 1 || echo 0) 0 0 0 0" >> "$SORVANE_BENCH"
fi
