#!/usr/bin/env bash
# Installs what is missing and builds the program (no tests).
source "$(dirname "$0")/common.sh"
vp_install_packages
vp_fetch_fonts
vp_build "$VP_ROOT/build/run" -DVP_BUILD_TESTS=OFF
