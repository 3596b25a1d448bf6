# A Slurm cluster: doc/many-machines.md's job array as printed, on a cluster
# of this test's own of two nodes, each a slurmd of its own.  munged has its
# own key and socket, and slurmctld and the slurmd's a slurm.conf in the
# scratch folder and ports of their own; each is stopped by its pid on any
# exit.  No cgroup plugin is
# used, so nothing outside the scratch folder is touched.
needroot "a Slurm cluster of its own"
PATH=$PATH:/usr/sbin:/sbin
need munged munge slurmctld slurmd sbatch scontrol sinfo
h=$(hostname -s) && [ -n "$h" ] || skipall "this host has no name for slurm.conf"
# stopd PID...: the daemon ends, then the scratch folder can go: slurmctld
# saves its state as it stops.
stopd() {
  local i; kill "$@" 2> /dev/null
  for i in $(seq 100); do kill -0 "$@" 2> /dev/null || return; sleep 0.1; done
  kill -9 "$@" 2> /dev/null
}
dd if=/dev/urandom bs=1024 count=1 of=munge.key status=none && chmod 400 munge.key || skipall "no munge key can be made"
munged -F --key-file="$t/munge.key" --socket="$t/munge.sock" --pid-file="$t/munged.pid" --seed-file="$t/munge.seed" 2> munged.log &
mp=$!
undo stopd $mp
for i in $(seq 600); do munge -n -S "$t/munge.sock" > /dev/null 2>&1 && break; kill -0 $mp 2> /dev/null || break; sleep 0.1; done
munge -n -S "$t/munge.sock" > /dev/null || { cat munged.log; skipall "munged could not be started here"; }
export SLURM_CONF=$t/slurm.conf
up() { [ "$(sinfo -h -o %t 2> /dev/null)" == idle ]; }
free() { ! (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }
# cluster N [CG...]: slurmctld and N nodes n1..nN of one CPU each, each a
# slurmd of its own on a port of its own, the ith started in the cgroup
# whose file CG i gives, if any; pids in cp and dps, stopped on any exit.
# Fails where none could be started.
cn=0
cluster() {
  local n=$1 try i port d; shift
  for try in 1 2 3; do
    port=$((20000 + RANDOM % 40000))
    for ((i = 0; i <= n; i++)); do free $((port + i)) || continue 2; done
    d=$t/c$((++cn)) && mkdir -p "$d/state" && for ((i = 1; i <= n; i++)); do mkdir -p "$d/spool/n$i" || exit 1; done
    # sbatch --wait looks at the job every 2 s where finished jobs are kept
    # so short a time (else 2, 8 and 32 s), and a task starts as soon as
    # the one before it leaves the node.
    { printf '%s\n' ClusterName=sorvane "SlurmctldHost=$h(127.0.0.1)" "SlurmctldPort=$port" \
        SlurmUser=root SlurmdUser=root AuthType=auth/munge "AuthInfo=socket=$t/munge.sock,cred_expire=10" CredType=cred/munge \
        "StateSaveLocation=$d/state" "SlurmdSpoolDir=$d/spool/%n" "SlurmctldPidFile=$d/slurmctld.pid" \
        "SlurmdPidFile=$d/slurmd.%n.pid" "SlurmctldLogFile=$d/slurmctld.log" "SlurmdLogFile=$d/slurmd.%n.log" \
        ProctrackType=proctrack/linuxproc TaskPlugin=task/none JobAcctGatherType=jobacct_gather/none \
        AccountingStorageType=accounting_storage/none SelectType=select/cons_tres SelectTypeParameters=CR_CPU \
        MpiDefault=none ReturnToService=2 MinJobAge=4 SchedulerParameters=batch_sched_delay=0
      for ((i = 1; i <= n; i++)); do
        echo "NodeName=n$i NodeHostname=$h NodeAddr=127.0.0.1 Port=$((port + i)) CPUs=1 State=UNKNOWN"
      done
      echo "PartitionName=all Nodes=ALL Default=YES State=UP"; } > slurm.conf
    slurmctld -D > "$d/slurmctld.out" 2>&1 &
    cp=$! dps=()
    for ((i = 1; i <= n; i++)); do
      if [ $# -ge $i ]; then incg "${!i}" slurmd -D -N n$i; else slurmd -D -N n$i; fi > "$d/n$i.out" 2>&1 &
      dps+=($!)
    done
    cu=${#undo[@]}
    undo stopd $cp "${dps[@]}"
    for i in $(seq 1200); do up && return; kill -0 $cp "${dps[@]}" 2> /dev/null || break; sleep 0.1; done
    up && return
    tail -n 5 "$d"/*.out
    stopd $cp "${dps[@]}"; unset 'undo[${#undo[@]}-1]'
  done
  return 1
}
# down: the cluster stopped, before another is started.
down() { stopd $cp "${dps[@]}"; undo[cu]=:; }
cluster 2 || skipall "no Slurm cluster could be started here"

# The page's block, in a new shell with the tool on PATH each time.
b=$(awk '/^## A Slurm cluster$/ { f = 1; next } /^#+ / { f = 0 } f' "$top/doc/many-machines.md" |
  awk '/^```bash$/ { n++; f = n == 1; next } /^```$/ { f = 0 } f')
ck "the page's block found" "1 1" "$(grep -c '^sbatch --wait' <<< "$b") $(grep -c 'mv left again' <<< "$b")"
# asnew [DIR]: the block with DIR's sorvane, else the tool, in a UTF-8
# locale; its status in $t/st, what it printed in $t/out.
asnew() { PATH=${1:-$r/as/tool}:$PATH LANG=C.UTF-8 LC_ALL= bash -c "$b" > "$t/out" 2>&1; echo $? > "$t/st"; }
# What a task leaves beside an output: the names of its temporary files.
tmps() { find . -name '*.tsv.n[0-9]*.[0-9]*' | sort | tr '\n' ' '; }
# Sorvane in a task that cuts it off on cue: on -m.txt it fails half way
# through its output; on big.txt, where kill is, it kills its whole task
# (the OOM killer), and where hold is, the first time it records its pid
# and node and waits to be ended.
mkdir cut && printf '#!/bin/sh\ncase $2 in
  -m.txt) head -c 1000 < "$2" > "$4"; echo "write fail:$2:$4" >&2; exit 1 ;;
  big.txt) [ ! -e %q/kill ] || { head -c 1000 "$2" > "$4"; kill -KILL 0; }
    [ ! -e %q/hold ] || [ -e %q/held ] || { echo $$ $SLURMD_NODENAME > %q/held.new && mv %q/held.new %q/held && exec sleep infinity; } ;;
esac\nexec %q "$@"\n' "$t" "$t" "$t" "$t" "$t" "$t" "$r/as/tool/sorvane" > cut/sorvane && chmod 755 cut/sorvane || exit 1
mkdir job && cd job || exit 1
u=$'\xe9t\xe9.txt' x=$'\xff\xfe.txt'
printf 'a[1\n' > a.txt; printf 'b [2[\n' > 'b c.txt'; printf 'q[\n' > "q'u\"o.txt"; printf 'x[[\n' > -x.txt
printf 'd[3\n' > 'd e.txt'; head -c 300000 /dev/urandom | tr '\000-\077' '[' > big.txt; printf 'u[\n' > "$u"
printf '[dot\n' > .txt; printf 'm[\n' > -m.txt
printf '%s\n' a.txt 'b c.txt' -gone.txt 'd e.txt' "q'u\"o.txt" -x.txt big.txt "$u" .txt "$x" -m.txt > list; cp list again
ok=(a.txt 'b c.txt' "q'u\"o.txt" -x.txt big.txt "$u" .txt)
# -gone.txt and the name not UTF-8 are missing, beside outputs of earlier
# work; a folder stands where d e.tsv would go; -m.txt fails half way.
echo earlier > -gone.tsv; echo earlier > "${x%.txt}.tsv"; mkdir 'd e.tsv'
kept=$(snap ./-gone.tsv; snap "./${x%.txt}.tsv")
asnew "$t/cut"
ck "inputs missing, failing, an output blocked: the block fails" "1" "$(cat "$t/st")"
ck "the failed inputs left to do, and printed as they are" "-gone.txt|d e.txt|$x|-m.txt||-gone.txt|d e.txt|$x|-m.txt|" \
  "$(tr '\n' '|' < again)|$(tail -n 4 "$t/out" | tr '\n' '|')"
ck "a line for each in the tasks' logs" "4" "$(cat convert-*.log | LC_ALL=C grep -ac -e '^open fail:-gone.txt:' \
  -e "^open fail:$x:" -e '^write fail:-m.txt:' -e '^mv: cannot overwrite directory .*d e.tsv')"
ck "every task recorded its piece, the 5 with no names too" "16" "$(ls convert-*.done | wc -l)"
for f in "${ok[@]}"; do sameconv "./${f%.txt}.tsv" "$f"; done
ck "the outputs of earlier work kept, no partial output, nothing else left" "$kept|absent|" \
  "$(snap ./-gone.tsv; snap "./${x%.txt}.tsv")|$(snap ./-m.tsv)|$(tmps)"
printf 'g[one\n' > -gone.txt; printf 'x[\n' > "$x"; rm -r 'd e.tsv'
for f in "${ok[@]}"; do echo kept > "./${f%.txt}.tsv"; done
asnew
ck "the rerun: status, lines other than sbatch's" "0 0" "$(cat "$t/st") $(grep -vc '^Submitted batch job [0-9]*$' "$t/out")"
for f in -gone.txt 'd e.txt' "$x" -m.txt; do sameconv "./${f%.txt}.tsv" "$f"; done
ck "nothing left to do" "" "$(cat again)"
ck "the others not converted again" "kept kept kept kept kept kept kept" "$(for f in "${ok[@]}"; do cat "./${f%.txt}.tsv"; done | xargs)"
all=$(for f in ./*.tsv ./.tsv; do snap "$f"; done)
asnew
ck "a rerun with all done: status, lines other than sbatch's" "0 0" "$(cat "$t/st") $(grep -vc '^Submitted batch job [0-9]*$' "$t/out")"
ck "a rerun with all done: every output as it was, .tsv too" "$all" "$(for f in ./*.tsv ./.tsv; do snap "$f"; done)"

# The job refused: nothing runs, nothing is lost, whatever an earlier run
# recorded.
cp list again
scontrol update PartitionName=all State=INACTIVE && asnew && scontrol update PartitionName=all State=UP ||
  ck "the partition's state changed" "" failed
ck "the job refused: the block fails, every input left to do" "1 $(md5sum < list)" "$(cat "$t/st") $(md5sum < again)"

# A full disk where the outputs go: the input whose output does not fit is
# left to do, and the output of earlier work beside it stays as it was.
# Where the lists live: nothing recorded, the list kept whole, the block
# fails; once there is room, the rerun converts all.
mkdir ../fo ../fl && mount -t tmpfs -o size=64k tmpfs ../fo && undo umount -l "$t/fo" &&
  mount -t tmpfs -o size=64k tmpfs ../fl && undo umount -l "$t/fl" || exit 1
printf 'x[\n' > ../fo/x.txt && : > ../fo/e.txt && echo earlier > ../fo/x.tsv && cp list again || exit 1
printf '%s\n' ../fo/x.txt ../fo/e.txt >> again
kept=$(snap ../fo/x.tsv)
head -c 1M /dev/zero > ../fo/fill 2> /dev/null
asnew
ck "the outputs' disk full: the block fails, that input alone left to do" "1|../fo/x.txt" "$(cat "$t/st")|$(cat again)"
ck "the outputs' disk full: the earlier output kept, nothing else left" "$kept|e.tsv e.txt fill x.tsv x.txt " \
  "$(snap ../fo/x.tsv)|$(cd ../fo && ls1)"
rm ../fo/fill
asnew
ck "the outputs' disk with room: the rerun" "0|" "$(cat "$t/st")|$(cat again)"
sameconv ../fo/x.tsv ../fo/x.txt
rm -f ./*.tsv ./.tsv
cd ../fl && printf '../job/%s\n' "${ok[@]}" > again && md5=$(md5sum < again) || exit 1
head -c 1M /dev/zero > fill 2> /dev/null
asnew
ck "the lists' disk full: the block fails, every input left to do" "1 $md5" "$(cat "$t/st") $(md5sum < again)"
ck "the lists' disk full: no piece recorded with a name" "" "$(find . -name 'convert-*.done' ! -empty)"
rm fill
asnew
ck "the lists' disk with room: the rerun" "0|" "$(cat "$t/st")|$(cat again)"
for f in "${ok[@]}"; do sameconv "../job/${f%.txt}.tsv" "../job/$f"; done
cd ../job || exit 1

# A task killed half way through an output (the OOM killer): its input,
# and whatever else of its piece, is left to do; no input is lost.  The
# whole task goes at once: a task that the scheduler ends process by
# process here (proctrack/linuxproc) can leave one whose parent went
# first, which may finish its input and record it.
cp list again && rm -f ./*.tsv ./.tsv && touch "$t/kill"
asnew "$t/cut"
rm "$t/kill"
ck "a task killed: the block fails, its input left to do" "1 1" "$(cat "$t/st") $(grep -cx big.txt again)"
ck "what it left: its part under a name of its own" "absent 1000" "$(snap big.tsv) $(stat -c %s big.tsv.n*)"
ck "no input lost" "" "$(while IFS= read -r f; do
  grep -qxF -- "$f" again || conv "$f" | cmp -s - "./${f%.txt}.tsv" || echo "$f"; done < list)"
rm big.tsv.n*
asnew
ck "the rerun after a task killed" "0" "$(cat "$t/st")"
for f in "${ok[@]}" -gone.txt 'd e.txt' "$x" -m.txt; do sameconv "./${f%.txt}.tsv" "$f"; done

# A node lost while its task converts: the task runs again on the other
# node, in the same run, which ends complete.
cp list again && rm -f ./*.tsv ./.tsv && touch "$t/hold"
asnew "$t/cut" &
ap=$!
while [ ! -e "$t/held" ] && kill -0 $ap 2> /dev/null; do sleep 0.1; done
read -r sp node < "$t/held"
scontrol update NodeName="$node" State=DOWN Reason=lost || ck "node $node set down" "" failed
wait $ap
ck "a node lost: the block fails on -m.txt alone, not run again elsewhere" "1|-m.txt" "$(cat "$t/st")|$(cat again)"
for f in "${ok[@]}" -gone.txt 'd e.txt' "$x"; do sameconv "./${f%.txt}.tsv" "$f"; done
ck "big.txt recorded once, by the task run again" "1" "$(cat convert-*.done | grep -cx big.txt)"
ck "the lost node's task ended" "gone" "$([ "$(tr '\0' ' ' 2> /dev/null < "/proc/$sp/cmdline")" != 'sleep infinity ' ] || kill "$sp"; [ -e "/proc/$sp" ] || echo gone)"
rm "$t/hold" "$t/held"

# bench/run's rows for the job array: the page's block over 4 nodes, each
# a slurmd in a CPU cgroup of its own with a quota of Q microseconds each
# 100 ms, against xargs in one such node (the README's form); the files on
# a tmpfs.  Each row: name, seconds, the load average as it ended.
if [ -n "${SORVANE_BENCH:-}" ]; then
  down
  q=${SORVANE_QUOTA:-5000} cgs=()
  for i in 1 2 3 4; do cpug n$i "$q" && cgs+=("$cg") || skipall "no CPU cgroup can be made here for a node"; done
  cd "$t" && cluster 4 "${cgs[@]}" || skipall "no cluster of 4 nodes could be started here"
  mkdir bt && mount -t tmpfs -o size=12g tmpfs bt && undo umount -l "$t/bt" && cd bt || exit 1
  export PATH=$r/as/tool:$PATH
  # quota I US: node I's share changed.
  quota() {
    case ${cgs[$1 - 1]} in
      */tasks) echo "$2" > "${cgs[$1 - 1]%/tasks}/cpu.cfs_quota_us" ;;
      *) echo "$2 100000" > "${cgs[$1 - 1]%/cgroup.procs}/cpu.max" ;;
    esac
  }
  TIMEFORMAT=%R
  secs() { { time eval "$1" > /dev/null 2>&1; } 2>&1; }
  # row NAME CMD: CMD timed from a clean start, every input converted.
  row() {
    rm -f ./*.tsv && ls -- *.txt > again || exit 1
    echo "$1 $(secs "$2") $(cut -d ' ' -f 1 /proc/loadavg)"
    [ "$2" == "$one" ] || [ ! -s again ] && [ "$(ls -- *.tsv | wc -l)" == "$(ls -- *.txt | wc -l)" ] ||
      echo "$1 not all converted"
  }
  printf '%s\n' "find . -name '*.txt' -print0 |" \
    "  xargs -0 -n 1 -P \"\$(nproc)\" sh -c 'sorvane -i \"\$1\" -o \"\${1%.txt}.tsv\"' sh" > "$t/one" || exit 1
  one="incg ${cgs[0]} sh $t/one"
  # mkset N BYTES: N files of BYTES each, alone in the folder: links to
  # one, so that the outputs alone take the memory.
  mkset() {
    rm -f ./*.txt ./*.tsv ./convert-* && head -c "$2" /dev/urandom | tr '\000-\077' '[' > f0.txt &&
      for ((i = 1; i < $1; i++)); do ln f0.txt f$i.txt; done
  }
  # 16 files of s bytes: T1 some ten times F at a twentieth of a core.
  s=${SORVANE_SIZE:-$((384 << 20))}
  {
    mkset 4 100 && row F "$b"
    # F where each node has a whole core.
    for i in 1 2 3 4; do quota $i 100000; done && row Fwhole "$b"
    for i in 1 2 3 4; do quota $i "$q"; done
    mkset 16 "$s" && row T1 "$one" && row eq4 "$b"
    quota 4 $((q / 2)) && row half4 "$b"; quota 4 "$q"
    scontrol update NodeName=n3,n4 State=DRAIN Reason=bench && row eq2 "$b"
    scontrol update NodeName=n2 State=DRAIN Reason=bench && row eq1 "$b"
    scontrol update NodeName=n2,n3,n4 State=RESUME
    # A third of the bytes in one file.
    mkset 32 $((s / 3)) && head -c $((s * 16 / 3)) /dev/urandom | tr '\000-\077' '[' > big.txt &&
      row bigT1 "$one" && row big4 "$b" && rm big.tsv && echo "bigalone $(secs "incg ${cgs[0]} sorvane -i big.txt -o big.tsv")"
    mkset 2000 100 && row smallT1 "$one" && row small4 "$b"
  } > "$SORVANE_BENCH"
fi
