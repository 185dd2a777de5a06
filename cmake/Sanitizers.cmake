# Sanitizer and fuzzer builds (clang only). They go in build trees of their own, configured by
# scripts/sanitize.sh, and build just the targets they run: the flags reach JUCE's module sources too,
# because those compile inside the shared-code library.
set(PARLOTRON_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread (clang); empty for none")
option(PARLOTRON_BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (clang; pair with PARLOTRON_SANITIZE=address,undefined)" OFF)

if(PARLOTRON_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "PARLOTRON_SANITIZE needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # A report stops the run, so that no fault scrolls past; line tables keep the reports readable.
    add_compile_options(-fsanitize=${PARLOTRON_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=${PARLOTRON_SANITIZE})
endif()

if(PARLOTRON_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "PARLOTRON_BUILD_FUZZERS needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # Coverage for the fuzzers everywhere; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
