if(MIRAVUE_SANITIZE)
  # Applied globally so that every library and test of ours is instrumented alike.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(MIRAVUE_FUZZ)
  # The fuzzers' build: everything they link carries coverage for libFuzzer to steer by, and
  # the sanitizers that turn a quiet fault into a finding.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
