#!/bin/sh
# `make install` needs no GoogleTest: it builds the program alone and installs that build. With
# the Makefile's probe for GoogleTest made to find nothing, the commands make would run (make -n)
# build and install the program only, and no build with tests. Skipped (status 77) without make.
#   make_install_test.sh SOURCE_DIR
set -u
source_dir=$1

if ! command -v make >/dev/null 2>&1; then
    echo "make is not installed: skipped"
    exit 77
fi

commands=$(make -n -C "$source_dir" install PREFIX=/nowhere GTEST_PROBE=true 2>&1)
status=$?
if [ "$status" -ne 0 ]; then
    echo "make -n install ended with status $status:"
    echo "$commands"
    exit 1
fi
if echo "$commands" | grep -q -e 'SJGREP_TESTS=ON' -e 'GoogleTest'; then
    echo "make install would build the tests:"
    echo "$commands"
    exit 1
fi
if ! echo "$commands" | grep -q -e '--target sjgrep' || ! echo "$commands" | grep -q -e 'cmake --install'; then
    echo "make install would not build and install the program:"
    echo "$commands"
    exit 1
fi
