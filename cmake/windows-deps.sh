#!/bin/bash
# Cross-builds the Windows program's libraries from Debian's source packages of the versions the
# POSIX build uses, into BUILD_DIR/deps. A library is rebuilt only when its source version or this
# recipe changed; BUILD_DIR/deps/.ready is written once every library is in place.
#
# usage: windows-deps.sh BUILD_DIR [JOBS]
set -euo pipefail

build_dir=$(realpath -m "$1")
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$build_dir/deps
work=$build_dir/deps-work
toolchain=$here/mingw-w64-x86_64.toolchain.cmake
host=x86_64-w64-mingw32
mingw_root=/usr/$host

# source package -> the binary package whose installed version the POSIX build uses
declare -A binary_of=(
  [libsodium]=libsodium-dev [curl]=libcurl4-openssl-dev [bzip2]=libbz2-dev [re2]=libre2-dev
  [fmtlib]=libfmt-dev [googletest]=libgtest-dev [cpp-httplib]=libcpp-httplib-dev [libisal]=libisal-dev
)
declare -A version_of

installed_source_version() {
  dpkg-query -W -f='${source:Version}' "${binary_of[$1]}"
}

stamp_of() { echo "$prefix/.stamps/$1"; }
# A library's stamp: its source version and a digest of its recipe and of the toolchain.
recipe_hash() { { declare -f "$1"; cat "$toolchain"; } | sha256sum | cut -c1-16; }
stamp_text() { echo "${version_of[$1]} $(recipe_hash "build_$1")"; }
is_current() { [ "$(cat "$(stamp_of "$1")" 2>/dev/null)" = "$(stamp_text "$1")" ]; }

# Debian unpacks "<source>-<upstream version>"; the folder also records the full version.
source_dir() { echo "$work/src/$1_${version_of[$1]}"; }

# Another apt run may hold the lists' lock for a while; apt waits for the dpkg lock only.
apt_update() {
  local try
  for try in $(seq 60); do
    apt-get update -qq -o DPkg::Lock::Timeout=600 && return 0
    sleep 5
  done
  return 1
}

deb_src_entry=/etc/apt/sources.list.d/virovudized-deb-src.sources

# apt-get source needs a deb-src entry: one made from the machine's own Debian entry, present only
# while fetching, so the machine's apt configuration ends as it began.
fetch_sources() {
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || return 0
  local origin=/etc/apt/sources.list.d/debian.sources
  [ -f "$origin" ] || { echo "windows-deps: no $origin to derive a deb-src entry from" >&2; exit 1; }
  trap 'rm -f "$deb_src_entry"; apt_update || true' EXIT
  sed 's/^Types:.*/Types: deb-src/' "$origin" > "$deb_src_entry"
  apt_update
  local name fetch
  fetch=$work/fetch
  rm -rf "$fetch"; mkdir -p "$fetch"
  for name in "${wanted[@]}"; do
    (cd "$fetch" && apt-get source -qq --download-only "$name=${version_of[$name]}")
  done
  rm -f "$deb_src_entry"
  apt_update
  trap - EXIT
  for name in "${wanted[@]}"; do
    local dsc
    dsc=$(ls "$fetch/${name}_"*.dsc)
    rm -rf "$(source_dir "$name")"
    dpkg-source --no-check -q -x "$dsc" "$(source_dir "$name")"
  done
  rm -rf "$fetch"
}

# Autotools and make builds see only the cross compiler and the prefix's pkg-config files.
cross_env() {
  export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
}

cmake_build() {
  local name=$1; shift
  local out=$work/build/$name
  rm -rf "$out"
  cmake -S "$(source_dir "$name")" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVIROVUDIZED_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$out" -j "$jobs"
  cmake --install "$out"
}

build_bzip2() {
  cross_env
  cd "$(source_dir bzip2)"
  make -j "$jobs" libbz2.a CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="-O2 -D_FILE_OFFSET_BITS=64"
  install -D -m 644 libbz2.a "$prefix/lib/libbz2.a"
  install -D -m 644 bzlib.h "$prefix/include/bzlib.h"
}

build_libsodium() {
  cross_env
  cd "$(source_dir libsodium)"
  ./autogen.sh -s
  ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static
  make -j "$jobs"
  make install
}

build_curl() {
  cross_env
  cd "$(source_dir curl)"
  [ -x configure ] || autoreconf -fi
  ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static --with-schannel \
    --with-zlib=$mingw_root --without-libpsl --without-brotli --without-zstd --without-nghttp2 \
    --without-libidn2 --without-libssh2 --without-librtmp --disable-ldap --disable-ldaps --disable-manual
  make -j "$jobs" -C lib
  make -C lib install
  make -C include install
  install -D -m 644 libcurl.pc "$prefix/lib/pkgconfig/libcurl.pc"
  # Debian's patches name the library after its TLS flavour; the link wants libcurl.
  local built
  for built in "$prefix"/lib/libcurl-*.a; do
    [ -e "$built" ] && mv "$built" "$prefix/lib/libcurl.a"
  done
  [ -e "$prefix/lib/libcurl.a" ]
}

# A pkg-config file for a library installed without one: NAME DESCRIPTION VERSION [LIBRARY, else NAME].
write_pkg_config() {
  mkdir -p "$prefix/lib/pkgconfig"
  cat > "$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $2
Version: $3
Libs: -L\${libdir} -l${4:-$1}
Cflags: -I\${includedir}
EOF
}

build_re2() {
  local src
  src=$(source_dir re2)
  # Debian's source leaves out the generated tables.
  (cd "$src" && perl re2/make_perl_groups.pl > re2/perl_groups.cc &&
     python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc &&
     python3 re2/make_unicode_groups.py > re2/unicode_groups.cc)
  cmake_build re2 -DRE2_BUILD_TESTING=OFF
  write_pkg_config re2 "RE2 is a fast, safe, thread-friendly regular expression engine." "${version_of[re2]%%+*}"
}

# ISA-L's own make rules for MinGW; its configure insists on yasm there, while nasm (in Debian)
# writes the same win64 objects. Only the static library, headers and a .pc are installed.
build_libisal() {
  cross_env
  cd "$(source_dir libisal)"
  make -f Makefile.unx -j "$jobs" lib arch=mingw host_cpu=x86_64 CC="$CC" AR="$AR" AS=nasm
  install -D -m 644 bin/isa-l.a "$prefix/lib/libisal.a"
  install -d "$prefix/include/isa-l"
  install -m 644 include/*.h "$prefix/include/isa-l/"
  write_pkg_config libisal "Intel(R) Intelligent Storage Acceleration Library" "${version_of[libisal]%%-*}" isal
}

build_fmtlib() { cmake_build fmtlib -DFMT_DOC=OFF -DFMT_TEST=OFF; }

build_googletest() { cmake_build googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON; }

# The test server is built from cpp-httplib's single header (the binary package ships a split one).
build_cpp-httplib() {
  install -D -m 644 "$(source_dir cpp-httplib)/httplib.h" "$prefix/include/httplib.h"
}

# Asio and toml++ are used header-only: the headers the POSIX build compiles with serve as they are.
copy_installed_headers() {
  local package stamp
  for package in libasio-dev libtomlplusplus-dev; do
    stamp="$(dpkg-query -W -f='${Version}' "$package") $(recipe_hash copy_installed_headers)"
    [ "$(cat "$prefix/.stamps/$package" 2>/dev/null)" = "$stamp" ] && continue
    dpkg-query -L "$package" | grep '^/usr/include/.' | while read -r item; do
      [ -f "$item" ] && install -D -m 644 "$item" "$prefix/include/${item#/usr/include/}"
    done
    echo "$stamp" > "$prefix/.stamps/$package"
  done
}

main() {
  local name missing=() stale=()
  mkdir -p "$prefix/.stamps"
  copy_installed_headers
  for name in "${!binary_of[@]}"; do
    version_of[$name]=$(installed_source_version "$name")
    is_current "$name" && continue
    stale+=("$name")
    [ -d "$(source_dir "$name")" ] || missing+=("$name")
  done
  if [ ${#stale[@]} -eq 0 ]; then
    [ -e "$prefix/.ready" ] || echo "$prefix" > "$prefix/.ready"
    return 0
  fi
  rm -f "$prefix/.ready"
  mkdir -p "$work/src" "$work/build" "$work/logs"
  fetch_sources "${missing[@]}"

  # The libraries do not depend on one another: build them side by side, each with its own log.
  local pids=() failed=()
  for name in "${stale[@]}"; do
    echo "windows-deps: building $name ${version_of[$name]}"
    (set -x; "build_$name") > "$work/logs/$name.log" 2>&1 &
    pids+=("$!")
  done
  local i
  for i in "${!stale[@]}"; do
    name=${stale[$i]}
    if wait "${pids[$i]}"; then
      stamp_text "$name" > "$(stamp_of "$name")"
    else
      failed+=("$name")
      echo "windows-deps: $name failed; the end of $work/logs/$name.log:" >&2
      tail -n 30 "$work/logs/$name.log" >&2
    fi
  done
  [ ${#failed[@]} -eq 0 ] || exit 1
  echo "$prefix" > "$prefix/.ready"
}

main
