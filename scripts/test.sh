#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under CTest.
source "$(dirname "$0")/common.sh"
vp_install_packages
vp_fetch_fonts
vp_build "$VP_ROOT/build/test" -DVP_BUILD_TESTS=ON
cd "$VP_ROOT/build/test"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900
