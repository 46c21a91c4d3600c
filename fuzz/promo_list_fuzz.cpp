// libFuzzer target over the promotion list reader: any body at all must be
// read or refused without fault, and every list the old cutting rule reads
// must give the same records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/promotion/cut_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string broke = test::check_list_reader(body);
    if (!broke.empty()) {
        std::fprintf(stderr, "list reader: %s\n", broke.c_str());
        __builtin_trap();
    }
    return 0;
}
