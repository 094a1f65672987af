# Debian source packages for the cross-built libraries (sourced by tools/windows/build-deps.sh and
# tools/web/build-deps.sh). The caller defines say and fail, the array packages, the associative
# array dev_package (source package -> the Linux -dev package built from it) and, before fetch,
# root (the build folder, with src/ and logs/ in it); before build_packages also prefix, jobs and
# a build_NAME function for each package.

# apt-get source needs deb-src entries for the suite this machine runs; mirror its deb entries.
has_sources() { [ -n "$(apt-cache showsrc zlib 2>/dev/null | head -1)" ]; }
deb_src_entries() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # deb822 stanzas whose suites belong to this release, turned into deb-src stanzas.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk -v rel="$codename" '
      function flush() {
        if (stanza != "" && types ~ /(^| )deb( |$)/ && suites_ok) print stanza "\n"
        stanza = ""; types = ""; suites_ok = 0
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types); stanza = stanza (stanza ? "\n" : "") "Types: deb-src"; next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == rel || index($i, rel "-") == 1) suites_ok = 1 }
      { stanza = stanza (stanza ? "\n" : "") $0 }
      END { flush() }' "$f"
  done
  # One-line entries.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    awk -v rel="$codename" '$1 == "deb" {
        for (i = 2; i <= NF; i++) if ($i == rel || index($i, rel "-") == 1) { sub(/^deb/, "deb-src"); print; next }
      }' "$f"
  done
}

# Adds deb-src entries mirroring this release's deb entries when apt-get source has none (as
# root), or says what to add and stops.
ensure_deb_sources() {
  has_sources && return 0
  entries=$(deb_src_entries)
  [ -n "$entries" ] || fail "no Debian deb entries found to mirror as deb-src; add deb-src lines for this release to /etc/apt/sources.list"
  if [ "$(id -u)" = 0 ]; then
    if grep -q '^Types:' <<<"$entries"; then list=/etc/apt/sources.list.d/zenthar-deb-src.sources
    else list=/etc/apt/sources.list.d/zenthar-deb-src.list; fi
    say "adding deb-src entries ($list) and running apt-get update"
    printf '%s\n' "$entries" >"$list"
    apt-get update -q >&2 || true
    has_sources || fail "apt-get source still finds no deb-src entries after adding $list"
  else
    say "apt-get source needs deb-src entries. As root, add this to /etc/apt/sources.list.d/zenthar-deb-src.sources"
    say "(or the deb-src lines to /etc/apt/sources.list) and run apt-get update:"
    printf '%s\n' "$entries" >&2
    exit 1
  fi
}

# The source versions to try, best first: the version of the Linux -dev package installed here
# (the same code the Linux build links), then the archive's versions, newest first (a mirror may
# list a version whose files it does not hold). The prefix is named after these lists, so it
# changes when the archive or the installed packages do. Fills the associative array
# candidates: source package -> the versions to try, space-separated.
pick_source_versions() {
  declare -gA candidates
  local p listed installed
  for p in "${packages[@]}"; do
    listed=$(apt-cache showsrc --only-source "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V -r -u)
    [ -n "$listed" ] || fail "apt-get source finds no source package $p"
    installed=$(dpkg-query -W -f '${db:Status-Status} ${source:Version}' "${dev_package[$p]}" 2>/dev/null | sed -n 's/^installed //p')
    candidates[$p]=$( { grep -Fx -- "$installed" <<<"$listed" || true; echo "$listed"; } | awk '!seen[$0]++' | tr '\n' ' ')
  done
}

fetch() {  # source package -> its unpacked folder, Debian patches applied
  local p=$1 v
  for v in ${candidates[$p]}; do
    rm -rf "${root:?}/src/$p" && mkdir -p "$root/src/$p"
    if (cd "$root/src/$p" && apt-get source -q --only-source "$p=$v" >&2); then
      echo "$p $v" >"$root/logs/$p.version"
      find "$root/src/$p" -mindepth 1 -maxdepth 1 -type d | head -1
      return 0
    fi
    echo "apt-get source $p=$v failed; trying the next version" >&2
  done
  echo "no version of the source package $p could be fetched (${candidates[$p]})" >&2
  return 1
}

# The cache folder the prefixes live in: /var/cache/zenthar where it can be written, else
# ~/.cache/zenthar.
deps_cache_root() {
  if mkdir -p /var/cache/zenthar 2>/dev/null && [ -w /var/cache/zenthar ]; then echo /var/cache/zenthar
  else echo "${XDG_CACHE_HOME:-$HOME/.cache}/zenthar"; fi
}

# Builds the packages with the caller's build_NAME functions in four independent chains at once
# (libpng needs zlib, libvorbis needs libogg), each logged to $root/logs; then drops the sources,
# records the versions, marks the prefix complete and prints it. $1 names the target in messages.
fetched() { cat "$root/logs/$1.version" 2>/dev/null || echo "$1"; }
build_step() {  # target, source package: build it, say on one line what was built and how long it took
  local target=$1 lib=$2 start=$SECONDS log=$root/logs/$2.log
  if "build_${lib//./_}" >"$log" 2>&1; then
    say "built $(fetched "$lib") (static, $target) in $((SECONDS - start)) s"
  else
    say "building $(fetched "$lib") FAILED after $((SECONDS - start)) s; the end of $log:"
    tail -n 30 "$log" >&2
    return 1
  fi
}
build_packages() {
  local target=$1 start=$SECONDS ok=1 pid p
  say "cross-building ${packages[*]} from Debian sources into $prefix (in parallel, -j $jobs each; logs in $root/logs)"
  local pids=()
  { build_step "$target" zlib && build_step "$target" libpng1.6; } & pids+=($!)
  { build_step "$target" libogg && build_step "$target" libvorbis; } & pids+=($!)
  build_step "$target" libsdl2 & pids+=($!)
  build_step "$target" kissfft & pids+=($!)
  for pid in "${pids[@]}"; do wait "$pid" || ok=0; done
  [ "$ok" = 1 ] || fail "cross-building the libraries failed"

  rm -rf "$root/src" "$root/build"
  for p in "${packages[@]}"; do cat "$root/logs/$p.version"; done >"$root/versions"
  touch "$root/complete"
  say "all libraries ready in $((SECONDS - start)) s: $prefix"
  echo "$prefix"
}
