#!/bin/sh
# Installs the Debian packages the build, the tests and the tools need, when
# they are missing. A fresh Debian 12 machine needs nothing else.
set -eu

packages="cmake ninja-build g++ make pkg-config
libcurl4-openssl-dev qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth x11-utils media-types iproute2 util-linux
desktop-file-utils appstream xdotool python3 dpkg-dev file gzip lintian
clang libclang-rt-14-dev valgrind
locales libc-l10n
openbox python3-xlib qt6-wayland weston
libproxy-dev libproxy1v5 libproxy1-plugin-gsettings libproxy1-plugin-kconfig
libproxy1-plugin-webkit gsettings-desktop-schemas libglib2.0-bin tinyproxy-bin"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
# The second language the suite runs in: a failure must be classified the
# same whatever language the C library speaks.
ensure_locale() {
    locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    ${sudo:-} localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

if [ -z "$missing" ]; then
    ensure_locale
    exit 0
fi

echo "setup: installing$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
ensure_locale
