#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own (build/asan) and runs every test under them: a leak, a bad memory
# access or any undefined behaviour fails its test. VP_JOBS limits the build's parallel jobs.
source "$(dirname "$0")/common.sh"
vp_install_packages
vp_fetch_fonts
vp_build "$VP_ROOT/build/asan" -DVP_BUILD_TESTS=ON -DVP_SANITIZE=ON
cd "$VP_ROOT/build/asan"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure --parallel "${VP_JOBS:-$(nproc)}"
