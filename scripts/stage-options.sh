# The CMake options of the build folders of demo.sh and test.sh (sourced by
# both). Every stage sets each option it relies on, so that a folder that was
# configured before with other options (the demo's build/ has the tests off)
# is switched back instead of being reused as it is.
demo_options=(-DKVT_BUILD_TESTS=OFF -DKVT_BUILD_FUZZERS=OFF -DKVT_SANITIZE=)
asan_options=(-DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=address,undefined
  -DKVT_BUILD_TESTS=ON -DKVT_BUILD_FUZZERS=OFF -DKVT_BUILD_BENCH=OFF)
fuzz_options=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKVT_SANITIZE=
  -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_FUZZERS=ON -DKVT_BUILD_BENCH=OFF)
# ThreadSanitizer on all but the Qt dialog: Qt is not built with it, so the
# hand-over between its own threads would be reported as races.
tsan_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_SANITIZE=thread -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
  -DKVT_BUILD_TESTS=ON -DKVT_BUILD_FUZZERS=OFF -DKVT_BUILD_BENCH=OFF)
main_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_SANITIZE= -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=OFF
  -DKVT_BUILD_TESTS=ON -DKVT_BUILD_FUZZERS=OFF -DKVT_BUILD_BENCH=ON)
# A stage whose folder holds no tests fails instead of passing with none.
ctest_options=(--output-on-failure --no-tests=error -j 2 --timeout 600)
