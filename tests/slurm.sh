# A Slurm cluster: doc/many-machines.md's job array as printed, on a one-node
# cluster of this test's own.  munged has its own key and socket, and
# slurmctld and slurmd a slurm.conf in the scratch folder and ports of
# their own; each is stopped by its pid on any exit.  No cgroup plugin is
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
for try in 1 2 3; do
  port=$((20000 + RANDOM % 40000))
  free $port && free $((port + 1)) || continue
  mkdir state$try spool$try || exit 1
  # sbatch --wait looks at the job every 2 s where finished jobs are kept
  # so short a time (else 2, 8 and 32 s), and a task starts as soon as the
  # one before it leaves the node.
  printf '%s\n' ClusterName=sorvane "SlurmctldHost=$h(127.0.0.1)" "SlurmctldPort=$port" "SlurmdPort=$((port + 1))" \
    SlurmUser=root SlurmdUser=root AuthType=auth/munge "AuthInfo=socket=$t/munge.sock" CredType=cred/munge \
    "StateSaveLocation=$t/state$try" "SlurmdSpoolDir=$t/spool$try" "SlurmctldPidFile=$t/slurmctld.pid" \
    "SlurmdPidFile=$t/slurmd.pid" "SlurmctldLogFile=$t/slurmctld.log" "SlurmdLogFile=$t/slurmd.log" \
    ProctrackType=proctrack/linuxproc TaskPlugin=task/none JobAcctGatherType=jobacct_gather/none \
    AccountingStorageType=accounting_storage/none SelectType=select/cons_tres SelectTypeParameters=CR_CPU \
    MpiDefault=none ReturnToService=2 MinJobAge=4 SchedulerParameters=batch_sched_delay=0 \
    "NodeName=$h NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN" "PartitionName=all Nodes=ALL Default=YES State=UP" \
    > slurm.conf
  slurmctld -D > slurmctld.out 2>&1 &
  cp=$!
  slurmd -D > slurmd.out 2>&1 &
  dp=$!
  undo stopd $cp $dp
  for i in $(seq 1200); do up && break; kill -0 $cp $dp 2> /dev/null || break; sleep 0.1; done
  up && break
  stopd $cp $dp; unset 'undo[${#undo[@]}-1]'
done
up || { tail -n 5 slurmctld.out slurmd.out; skipall "no Slurm cluster could be started here"; }

# The page's block, in a new shell with the tool on PATH each time.
b=$(awk '/^## A Slurm cluster$/ { f = 1; next } /^#+ / { f = 0 } f' "$top/doc/many-machines.md" |
  awk '/^```bash$/ { n++; f = n == 1; next } /^```$/ { f = 0 } f')
ck "the page's block found" "1 1" "$(grep -c '^sbatch --wait' <<< "$b") $(grep -c 'mv left again' <<< "$b")"
# asnew [DIR]: the block with DIR's sorvane, else the tool; its status in
# st, what it printed in out.
asnew() { PATH=${1:-$r/as/tool}:$PATH bash -c "$b" > out 2>&1; echo $? > st; }
mkdir job && cd job || exit 1
printf 'a[1\n' > a.txt; printf 'b [2[\n' > 'b c.txt'; printf 'q[\n' > "q'u\"o.txt"; printf 'x[[\n' > -x.txt
printf 'd[3\n' > 'd e.txt'; head -c 300000 /dev/urandom | tr '\000-\077' '[' > big.txt
printf '%s\n' a.txt 'b c.txt' -gone.txt 'd e.txt' "q'u\"o.txt" -x.txt big.txt > list; cp list again
ok=(a.txt 'b c.txt' "q'u\"o.txt" -x.txt big.txt)
# -gone.txt is missing; a folder stands where d e.tsv would go.
mkdir 'd e.tsv'
asnew
ck "an input missing, an output blocked: the block fails" "1" "$(cat st)"
ck "the failed inputs left to do, and printed" "-gone.txt|d e.txt||-gone.txt|d e.txt|" "$(tr '\n' '|' < again)|$(tail -n 2 out | tr '\n' '|')"
ck "the tool's line for each in the tasks' logs" "open fail:-gone.txt:-gone.tsv|open fail:d e.txt:d e.tsv|" \
  "$(cat convert-*.log | grep '^open fail' | sort | tr '\n' '|')"
for f in "${ok[@]}"; do sameconv "./${f%.txt}.tsv" "$f"; done
ck "no output for the missing input" "absent" "$(snap -gone.tsv)"
printf 'g[one\n' > -gone.txt; rm -r 'd e.tsv'
for f in "${ok[@]}"; do echo kept > "./${f%.txt}.tsv"; done
asnew
ck "the rerun: status, lines other than sbatch's" "0 0" "$(cat st) $(grep -vc '^Submitted batch job [0-9]*$' out)"
sameconv ./-gone.tsv -gone.txt; sameconv 'd e.tsv' 'd e.txt'
ck "nothing left to do" "" "$(cat again)"
ck "the others not converted again" "kept kept kept kept kept" "$(for f in "${ok[@]}"; do cat "./${f%.txt}.tsv"; done | xargs)"

# The job refused: nothing runs, nothing is lost, whatever an earlier run
# recorded.
cp list again
scontrol update PartitionName=all State=INACTIVE && asnew && scontrol update PartitionName=all State=UP ||
  ck "the partition's state changed" "" failed
ck "the job refused: the block fails, every input left to do" "1 $(md5sum < list)" "$(cat st) $(md5sum < again)"

# A task killed half way through an output (the OOM killer, a node lost):
# its input, and whatever else of its share was not recorded, is left to
# do; no input is lost.  The whole task goes at once: a task that the
# scheduler ends process by process here (proctrack/linuxproc) can leave
# one whose parent went first, which may finish its input and record it.
mkdir ../cut && printf '#!/bin/sh\ncase $2 in big.txt) head -c 1000 "$2" > "$4"; kill -KILL 0 ;; esac\nexec %q "$@"\n' \
  "$r/as/tool/sorvane" > ../cut/sorvane && chmod 755 ../cut/sorvane || exit 1
rm -f ./*.tsv
asnew "$t/cut"
ck "a task killed: the block fails" "1" "$(cat st)"
ck "its input left to do, beside the part of its output written" "1 1000" "$(grep -cx big.txt again) $(stat -c %s big.tsv)"
ck "no input lost" "" "$(while IFS= read -r f; do
  grep -qxF -- "$f" again || conv "$f" | cmp -s - "./${f%.txt}.tsv" || echo "$f"; done < list)"
asnew
ck "the rerun after a task killed" "0" "$(cat st)"
for f in "${ok[@]}" -gone.txt 'd e.txt'; do sameconv "./${f%.txt}.tsv" "$f"; done
