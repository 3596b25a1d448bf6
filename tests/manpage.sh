# A release has one version, CMakeLists.txt's: the manual's footer and
# NEWS.md's newest entry carry it.
v=$(sed -n 's/^project(sorvane VERSION \([0-9.]*\) .*/\1/p' "$top/CMakeLists.txt")
ck "the manual's footer names version $v" "sorvane $v" "$(sed -n '1s/^\.TH [^ ]* [^ ]* [^ ]* "\([^"]*\)".*/\1/p' "$bin")"
ck "NEWS.md's newest entry is version $v" "## $v" "$(grep -m 1 '^## ' "$top/NEWS.md" | cut -d ' ' -f 1-2)"
# The manual page renders without a warning.
need groff
ck "manual renders cleanly" "0|" "$(runc groff -man -ww -z "$bin" 2>&1)"
