#include "x12/ByteBuffer.h"

#include <mutex>

namespace Rov::Uridodu {

namespace {

struct Spare {
    std::mutex lock;
    char* data = nullptr;
    std::size_t capacity = 0;
};

Spare& TheSpare() noexcept {
    // Never destroyed: a buffer freed during exit may still offer itself.
    static Spare* const spare = new Spare();
    return *spare;
}

}  // namespace

void ByteBuffer::GrowMapped(std::size_t next) {
    next = (next + kHugePage - 1) / kHugePage * kHugePage;
    void* region = MAP_FAILED;
    if (_mapped) {
        region = ::mremap(_data, _capacity, next, MREMAP_MAYMOVE);
        if (region == MAP_FAILED) throw std::bad_alloc();
    } else {
        char* spareData = nullptr;
        std::size_t spareCapacity = 0;
        {
            Spare& spare = TheSpare();
            std::lock_guard guard(spare.lock);
            std::swap(spareData, spare.data);
            std::swap(spareCapacity, spare.capacity);
        }
        if (spareData) {
            region = spareCapacity >= next ? spareData : ::mremap(spareData, spareCapacity, next, MREMAP_MAYMOVE);
            if (region == MAP_FAILED) ::munmap(spareData, spareCapacity);
            else if (spareCapacity > next) next = spareCapacity;
        }
        if (region == MAP_FAILED) {
            region = ::mmap(nullptr, next, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (region == MAP_FAILED) throw std::bad_alloc();
        }
        if (_size) std::memcpy(region, _data, _size);
        std::free(_data);
        _mapped = true;
    }
    ::madvise(region, next, MADV_HUGEPAGE);
    _data = static_cast<char*>(region);
    _capacity = next;
}

void ByteBuffer::KeepSpare(char* data, std::size_t capacity) noexcept {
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

void ByteBuffer::ReleaseSpare() noexcept {
    char* data = nullptr;
    std::size_t capacity = 0;
    {
        Spare& spare = TheSpare();
        std::lock_guard guard(spare.lock);
        std::swap(data, spare.data);
        std::swap(capacity, spare.capacity);
    }
    if (data) ::munmap(data, capacity);
}

}  // namespace Rov::Uridodu
