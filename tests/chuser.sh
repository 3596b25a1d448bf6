# Files that the shell opened before a change of user, which the user
# itself may not open.
needroot "changing user"
unpriv "after a change of user" || exit 77
head -c 300000 /dev/urandom | tr '\000-\077' '[' > big
mkdir priv && chmod 700 priv && cp big priv/in
"${as[@]}" timeout 60 "$bin" -i /dev/stdin -o /dev/stdout < priv/in > priv/out
ck "after a change of user" "0" "$?"; sameconv priv/out big
# Another user's file and FIFO in a shared sticky folder, where the kernel
# guards them against an O_CREAT open: refused untouched, as a shell's
# redirection is.  Root's own file there and a new one are written.  The
# guard is the machine's (fs.protected_regular, fs.protected_fifos): it is
# read here, never set, and a check it is off for is left out; traced
# checks the O_CREAT that it keys on.
mkdir -m 1777 sh && "${as[@]}" sh -c ': > sh/f && mkfifo sh/p && chmod 666 sh/f sh/p' && echo old > sh/mine
if [ "$(cat /proc/sys/fs/protected_regular 2> /dev/null)" -ge 1 ] 2> /dev/null; then
  ck "another user's file in a shared folder" "1|open fail:big:sh/f" "$(run -i big -o sh/f)"
  ck "another user's file left as it was" "0" "$(stat -c %s sh/f)"
else
  skip1 "another user's file in a shared folder: fs.protected_regular is off here"
fi
if [ "$(cat /proc/sys/fs/protected_fifos 2> /dev/null)" -ge 1 ] 2> /dev/null; then
  ck "another user's FIFO in a shared folder" "1|open fail:big:sh/p" "$(run -i big -o sh/p)"
else
  skip1 "another user's FIFO in a shared folder: fs.protected_fifos is off here"
fi
ck "own file in a shared folder" "0|" "$(run -i big -o sh/mine)"; sameconv sh/mine big
ck "new file in a shared folder" "0|" "$(run -i big -o sh/new)"; sameconv sh/new big
