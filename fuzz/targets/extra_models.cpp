// The extra models beside a course's worlds ("extra.rw3").
#include "engine/world/extra_models.h"
#include "fuzz/fuzz_target.h"
#include "tools/coursegen/course_blocks.h"

// Reads the model records straight from the input bytes and builds a file name from each record's
// name, so that the text itself is touched too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    for (const auto& record : mv2::world::ReadExtraModelRecords(stream)) (void)(record.name + ".DFF");
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    return {coursegen::extraModelBytes(coursegen::courseExtraModels())};
}
