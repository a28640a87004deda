// The entry point every fuzz target defines. libFuzzer calls it for each
// input in the fuzz build; in the test build replay_main.cpp calls it for
// each saved input of the target's corpus.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
