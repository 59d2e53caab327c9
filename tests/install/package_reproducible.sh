#!/bin/sh
# Builds the Debian package twice from clean clones of the last commit, at two paths, without
# the compiler cache and with SOURCE_DATE_EPOCH at the commit's time, and checks that the two are
# the same byte for byte. (The build directory's own package cannot stand for one of them: the
# compiler cache, given a base directory, passes the compiler relative source paths, which then
# name the sources in the debug information and so change the build-id.)
# Usage: package_reproducible.sh SOURCE_DIR BUILD_DIR [CMAKE_CONFIGURE_ARG...]
set -eu
src="$1" build="$2"
shift 2
work="$build/package-reproducible"
rm -rf "$work"
mkdir -p "$work"
commit="$(git -C "$src" rev-parse HEAD)"
SOURCE_DATE_EPOCH="$(git -C "$src" log -1 --format=%ct)"
CCACHE_DISABLE=1
export SOURCE_DATE_EPOCH CCACHE_DISABLE

# Clones the last commit into $work/NAME and builds its package into $work/NAME/out; prints the
# package's path. On failure, shows the end of the build's log.
build_clone() {  # NAME CMAKE_CONFIGURE_ARG...
  name="$1"
  shift
  dir="$work/$name" log="$work/$name.log"
  git clone --quiet --shared --no-checkout "$src" "$dir"
  git -C "$dir" checkout --quiet --detach "$commit"
  if ! { cmake -S "$dir" -B "$dir/build" -DNAMESPACES_TESTS=OFF "$@" &&
         cmake --build "$dir/build" --target namespaces_bin namespaces_completions namespaces_docs &&
         cpack --config "$dir/build/CPackConfig.cmake" -B "$dir/out"; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "package_reproducible: building the package in $dir failed (log: $log)" >&2
    exit 1
  fi
  echo "$dir/out/"*.deb
}

first="$(build_clone a "$@")"
second="$(build_clone b "$@")"

if cmp -s "$first" "$second"; then
  echo "the same package, $(wc -c <"$first") bytes: $first and $second"
  rm -rf "$work"
  exit 0
fi
# A short account of the difference: the sizes, the files and the entries (owner, mode, size,
# time) that differ, the first few of each.
echo "package_reproducible: two builds of $commit gave different packages" >&2
echo "  $first: $(wc -c <"$first") bytes" >&2
echo "  $second: $(wc -c <"$second") bytes" >&2
dpkg-deb --raw-extract "$first" "$work/first.tree"
dpkg-deb --raw-extract "$second" "$work/second.tree"
echo "files that differ:" >&2
diff -rq "$work/first.tree" "$work/second.tree" | head -n 10 >&2 || true
dpkg-deb --contents "$first" >"$work/first.list"
dpkg-deb --contents "$second" >"$work/second.list"
echo "entries that differ:" >&2
diff "$work/first.list" "$work/second.list" | grep '^[<>]' | head -n 10 >&2 || true
echo "kept in $work" >&2
exit 1
