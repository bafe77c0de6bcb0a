#include "x12/ByteBuffer.h"

#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>

namespace Rov::Uridodu {

namespace {

struct Spare {
    std::mutex lock;
    char* data = nullptr;
    std::size_t capacity = 0;
};

// Set up at compile time and trivially destructible, so it is there from
// the first call to the last (a buffer freed during exit may still offer
// itself) and owns no heap memory: ReleaseSpare leaves nothing behind when
// the library is unloaded.
static_assert(std::is_trivially_destructible_v<Spare>);
constinit Spare theSpare;

Spare& TheSpare() noexcept { return theSpare; }

// Takes the spare mapping out of the process state (none: null, 0).
std::pair<char*, std::size_t> TakeSpare() noexcept {
    Spare& spare = TheSpare();
    std::lock_guard guard(spare.lock);
    return {std::exchange(spare.data, nullptr), std::exchange(spare.capacity, 0)};
}

// Transparent huge pages back only ranges aligned to a huge page, and mmap
// and a moving mremap align to 4 KiB alone: an unaligned buffer falls back to
// small pages and runs markedly slower. So every mapping is placed on a
// huge-page boundary: a reservation with room to spare is trimmed to it.
void* ReserveAligned(std::size_t size, std::size_t alignment) noexcept {
    const std::size_t span = size + alignment;
    void* raw = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return MAP_FAILED;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + size;
    if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
    return reinterpret_cast<void*>(aligned);
}

void* MapAligned(std::size_t size, std::size_t alignment) noexcept {
    void* target = ReserveAligned(size, alignment);
    if (target == MAP_FAILED) return MAP_FAILED;
    void* region =
        ::mmap(target, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (region == MAP_FAILED) ::munmap(target, size);
    return region;
}

// Grows a mapping in place when the addresses after it are free, otherwise
// moves its pages (not its bytes) to a fresh aligned range.
void* RemapAligned(void* old, std::size_t oldSize, std::size_t newSize, std::size_t alignment) noexcept {
    void* region = ::mremap(old, oldSize, newSize, 0);
    if (region != MAP_FAILED) return region;
    void* target = ReserveAligned(newSize, alignment);
    if (target == MAP_FAILED) return MAP_FAILED;
    region = ::mremap(old, oldSize, newSize, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (region == MAP_FAILED) ::munmap(target, newSize);
    return region;
}

}  // namespace

void ByteBuffer::GrowMapped(std::size_t next, std::size_t wanted) {
    next = (next + kHugePage - 1) / kHugePage * kHugePage;
    void* region = MAP_FAILED;
    if (_mapped) {
        region = RemapAligned(_data, _mapCapacity, next, kHugePage);
        if (region == MAP_FAILED) throw std::bad_alloc();
    } else {
        auto [spareData, spareCapacity] = TakeSpare();
        if (spareData) {
            region = spareCapacity >= next ? spareData : RemapAligned(spareData, spareCapacity, next, kHugePage);
            if (region == MAP_FAILED) ::munmap(spareData, spareCapacity);
            else if (spareCapacity > next) next = spareCapacity;
        }
        if (region == MAP_FAILED) {
            region = MapAligned(next, kHugePage);
            if (region == MAP_FAILED) throw std::bad_alloc();
        }
        if (_size) std::memcpy(region, _data, _size);
        std::free(_data);
        _mapped = true;
    }
    ::madvise(region, next, MADV_HUGEPAGE);
    _data = static_cast<char*>(region);
    _mapCapacity = next;
    // Pages up to the bytes written are present; the rest fault in ahead.
    _capacity = _size;
    Populate(wanted);
}

// Faulting pages in a few megabytes at a time with one call costs far less
// than a page fault for each page as the writer first touches it (in a
// virtual machine a fault is dearer still), and keeps what is resident
// within a step of what is written.
void ByteBuffer::Populate(std::size_t wanted) noexcept {
    std::size_t limit = wanted > _capacity + kPopulateStep ? wanted : _capacity + kPopulateStep;
    limit = (limit + kHugePage - 1) / kHugePage * kHugePage;
    if (limit > _mapCapacity) limit = _mapCapacity;
    const auto page = static_cast<std::size_t>(4096);
    const std::size_t from = _capacity / page * page;
    // A refusal only means the pages fault in one by one when written.
    ::madvise(_data + from, limit - from, MADV_POPULATE_WRITE);
    _capacity = limit;
}

void ByteBuffer::KeepSpare(char* data, std::size_t capacity) noexcept {
    // A library inside a host must not sit on a whole document between
    // calls. Only the head of a larger buffer stays resident; the rest is
    // handed back lazily (MADV_FREE): the system takes those pages whenever
    // it needs memory, and until it does the next large parse writes into
    // them without a page fault and without the kernel zeroing them again.
    // Where lazy freeing is not offered, the tail is unmapped at once.
    if (capacity > kSpareLimit &&
        ::madvise(data + kSpareLimit, capacity - kSpareLimit, MADV_FREE) != 0) {
        ::munmap(data + kSpareLimit, capacity - kSpareLimit);
        capacity = kSpareLimit;
    }
    Spare& spare = TheSpare();
    {
        std::lock_guard guard(spare.lock);
        if (capacity > spare.capacity) {
            std::swap(data, spare.data);
            std::swap(capacity, spare.capacity);
        }
    }
    if (data) ::munmap(data, capacity);
}

std::size_t ByteBuffer::SpareCapacity() noexcept {
    Spare& spare = TheSpare();
    std::lock_guard guard(spare.lock);
    return spare.capacity;
}

void ByteBuffer::ReleaseSpare() noexcept {
    auto [data, capacity] = TakeSpare();
    if (data) ::munmap(data, capacity);
}

}  // namespace Rov::Uridodu
