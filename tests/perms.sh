# Permissions as a user without root's power over them meets them.
printf 'keep[me' > a
unpriv "write-only output" || exit 77
chmod 755 .; chmod 644 a
# A single byte is data to keep as much as many.
for c in precious p; do
  printf %s $c > b; chmod 200 b; [ ${#as[@]} == 0 ] || chown 65534 b
  ck "write-only output ($c)" "1|open fail:a:b" "$(runc "${as[@]}" "$bin" -i a -o b)"
  chmod 600 b; ck "write-only output ($c) left alone" "$c" "$(cat b)"
done
# A file that the run makes is written whatever mode it gets, as by >: the
# read check guards what an existing file holds, and a new one holds
# nothing.  A dangling link's target, where the umask takes the owner's
# read away, or the default ACL of the folder that the target lands in
# (written as its xattr, so that no ACL tools are needed).
dacl() { python3 -c 'import os, struct, sys
os.setxattr(sys.argv[1], "system.posix_acl_default", struct.pack("<I" + "HHI" * 3, 2, 1, 2, ~0 & 0xffffffff, 4, 6, ~0 & 0xffffffff, 0x20, 6, ~0 & 0xffffffff))' "$1"; }
mkdir -m 755 seed && printf 'a[b\n' > seed/in && ln -s made seed/out && ln -s d/made seed/ld
like "a dangling link's target, umask 0477" \
  'chmod 777 . && (umask 0477 && "${as[@]}" sorvane -i in -o out); echo $?; stat -c %a made; chmod 600 made' made
if ! command -v python3 > /dev/null; then
  skip1 "a default ACL without the owner's read: python3 is missing, which writes it"
elif ! { mkdir acl && dacl acl 2> /dev/null; }; then
  skip1 "a default ACL without the owner's read: this file system takes no ACL"
else
  like "a dangling link's target, a default ACL without the owner's read" \
    'mkdir -m 777 d && dacl d && (umask 022 && "${as[@]}" sorvane -i in -o ld); echo $?; stat -c %a d/made; chmod 600 d/made' d/made
fi
